export const settings = {
  "settings.updateChecking": "Checking for updates…",
  "settings.updateDevModeError": "This is the browser development build; desktop updates cannot be checked here.",
  "playercfg.okTitle": "Config file status: OK",
};
