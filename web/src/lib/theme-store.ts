// Colour theme, kept in local storage.
import { create } from "zustand";
import { readStored, writeStored } from "./storage";
import { StorageKeys } from "./storage-keys";

export type Theme = "dark" | "light";

export function readTheme(stored: string | null): Theme {
  return stored === "light" || stored === "dark" ? stored : "dark";
}

interface ThemeState {
  theme: Theme;
  toggleTheme: () => void;
}

export const useThemeStore = create<ThemeState>((set, get) => ({
  theme: readTheme(readStored(StorageKeys.theme)),
  toggleTheme: () => {
    const next: Theme = get().theme === "dark" ? "light" : "dark";
    writeStored(StorageKeys.theme, next);
    set({ theme: next });
  },
}));
