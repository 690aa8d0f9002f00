// The app shell context: one object built by the application root on every render.
import { createContext, useContext } from "react";
import type { AppShell } from "./app-shell-types";

const AppShellContext = createContext<AppShell | null>(null);

export const AppShellProvider = AppShellContext.Provider;

export function useAppShell(): AppShell {
  const value = useContext(AppShellContext);
  if (!value) throw new Error("useAppShell must be used within AppShellProvider");
  return value;
}
