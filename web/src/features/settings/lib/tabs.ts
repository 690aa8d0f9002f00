// Tabs of the settings page, in their navigation groups.
export type SettingsTab = "general" | "paths" | "recording" | "video" | "parse" | "webhook" | "game-resources";

export const SETTINGS_NAV: readonly { groupKey: string; tabs: readonly { key: SettingsTab; labelKey: string; descKey: string }[] }[] = [
  {
    groupKey: "settings.navGroupGeneral",
    tabs: [
      { key: "general", labelKey: "settings.tabGeneral", descKey: "settings.pageDescGeneral" },
      { key: "paths", labelKey: "settings.tabPaths", descKey: "settings.pageDescPaths" },
    ],
  },
  {
    groupKey: "settings.navGroupRecording",
    tabs: [
      { key: "recording", labelKey: "settings.tabRecording", descKey: "settings.pageDescRecording" },
      { key: "video", labelKey: "settings.tabVideo", descKey: "settings.pageDescVideo" },
    ],
  },
  {
    groupKey: "settings.navGroupAnalysis",
    tabs: [
      { key: "parse", labelKey: "settings.tabParse", descKey: "settings.pageDescParse" },
      { key: "webhook", labelKey: "settings.tabWebhook", descKey: "settings.pageDescWebhook" },
    ],
  },
  {
    groupKey: "settings.navGroupResources",
    tabs: [{ key: "game-resources", labelKey: "settings.tabGameResources", descKey: "settings.pageDescGameResources" }],
  },
];

const ALL_TABS = new Set<string>(SETTINGS_NAV.flatMap((g) => g.tabs.map((t) => t.key)));

export function resolveTab(value: string | null | undefined): SettingsTab {
  return value && ALL_TABS.has(value) ? (value as SettingsTab) : "general";
}

export function tabInfo(tab: SettingsTab) {
  for (const g of SETTINGS_NAV) for (const t of g.tabs) if (t.key === tab) return t;
  return SETTINGS_NAV[0].tabs[0];
}

export const ENCODER_CHOICES = [
  { value: "auto", labelKey: "settings.encoderAuto" },
  { value: "h264_nvenc", labelKey: "settings.encoderNvenc" },
  { value: "h264_qsv", labelKey: "settings.encoderQsv" },
  { value: "h264_amf", labelKey: "settings.encoderAmf" },
  { value: "libx264", labelKey: "settings.encoderX264" },
] as const;
