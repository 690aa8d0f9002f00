import { useEffect } from "react";
import { useThemeStore } from "../../lib/theme-store";

// Keeps the root element's class in step with the theme.
export function ThemeApplier() {
  const theme = useThemeStore((s) => s.theme);
  useEffect(() => {
    const root = document.documentElement;
    root.classList.remove("dark", "light");
    root.classList.add(theme);
  }, [theme]);
  return null;
}
