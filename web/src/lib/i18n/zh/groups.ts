// The Chinese dictionary (default and fallback), by group.
import { about } from "./about";
import { analysis } from "./analysis";
import { api } from "./api";
import { app } from "./app";
import { common } from "./common";
import { cosmeticsWorkshop } from "./cosmetics-workshop";
import { dialogs } from "./dialogs";
import { guide } from "./guide";
import { library } from "./library";
import { match } from "./match";
import { montage } from "./montage";
import { montageClips } from "./montage-clips";
import { montageStudio } from "./montage-studio";
import { radar } from "./radar";
import { recording } from "./recording";
import { settings } from "./settings";
import { snipline } from "./snipline";
import { settingsPage } from "./settings-page";
import { obsTools } from "./obs-tools";
import { playerConfig } from "./player-config";
import { matchHistory } from "./match-history";
import { playerAliases } from "./player-aliases";
import { demoCosmetics } from "./demo-cosmetics";
import { sniplineEditor } from "./snipline-editor";
import { sniplineShell } from "./snipline-shell";

export const zhGroups = {
  common: { ...common, __test_only_zh: "仅中文" },
  api,
  guide,
  library,
  analysis,
  dialogs,
  settings,
  recording,
  montage,
  montageClips,
  montageStudio,
  snipline,
  sniplineEditor,
  sniplineShell,
  match,
  app,
  cosmeticsWorkshop,
  radar,
  about,
  settingsPage,
  obsTools,
  playerConfig,
  matchHistory,
  playerAliases,
  demoCosmetics,
};
