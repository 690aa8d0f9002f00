// The lines of the notice of a replaced library database: what was carried over from the
// damaged copy and what could not be read (older notices carry neither: no lines then).
import type { JsonObject } from "../../../lib/api/narrow";
import type { TranslateFn } from "../../../lib/i18n/translate";

const CARRIED_KEYS: Record<string, string> = {
  projects: "library.noticeWhat.projects",
  snapshots: "library.noticeWhat.snapshots",
  presets: "library.noticeWhat.presets",
  montage_drafts: "library.noticeWhat.montageDrafts",
  recorded_clips: "library.noticeWhat.recordedClips",
  assets: "library.noticeWhat.assets",
  exports: "library.noticeWhat.exports",
  demos: "library.noticeWhat.demos",
  analyses: "library.noticeWhat.analyses",
  cosmetic_plans: "library.noticeWhat.cosmeticPlans",
};
const LOST_KEYS: Record<string, string> = {
  editor: "library.noticePart.editor",
  library: "library.noticePart.library",
  analyses: "library.noticePart.analyses",
  other: "library.noticePart.other",
};

export function recoveryDetails(params: JsonObject, t: TranslateFn): string[] {
  const counts = params.carried_over;
  const lost = params.lost;
  if (!counts || typeof counts !== "object" || Array.isArray(counts) || !Array.isArray(lost)) return [];
  const separator = t("library.noticeListSeparator");
  const carried = Object.entries(CARRIED_KEYS).flatMap(([what, key]) => {
    const n = (counts as JsonObject)[what];
    return typeof n === "number" && n > 0 ? [t(key, { n })] : [];
  });
  if (lost.includes("all")) return [t("library.noticeCarriedNothing")];
  const parts = lost.flatMap((part) => (typeof part === "string" && LOST_KEYS[part] ? [t(LOST_KEYS[part])] : []));
  return [
    ...(carried.length ? [t("library.noticeCarried", { list: carried.join(separator) })] : []),
    parts.length ? t("library.noticeLost", { list: parts.join(separator) }) : t("library.noticeLostNothing"),
  ];
}
