// Boot module: constants and the HTTP client, the language, the shell bridge, the legacy
// preference import, selection guards, then the application module.
import "./styles/app.css";
import { isDesktop, logBootLine } from "./lib/boot-env";
import "./lib/api-client";
import "./lib/i18n/locale-store";
import { desktopBridge } from "./lib/desktop-bridge";
import { importLegacyUiState } from "./app/lib/legacy-import";
import { installSelectionGuards } from "./app/lib/selection-guards";
import { useThemeStore } from "./lib/theme-store";

logBootLine();
// The stored theme applies before the application module loads, so a light theme does not
// flash dark while it loads.
document.documentElement.classList.remove("dark", "light");
document.documentElement.classList.add(useThemeStore.getState().theme);
if (isDesktop) {
  let storage: Storage | null = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  void importLegacyUiState(desktopBridge, storage);
}
installSelectionGuards(document);
void import("./app/app-root").then(({ mountApp }) => mountApp(document.getElementById("root")!));
