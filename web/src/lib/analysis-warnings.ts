// What an analysis says it could not cover (`analysis_workspace.warnings`, and the same list in
// a library item's analysis index): a demo whose data ends early, players without a SteamID.
import type { TranslateFn } from "./i18n/translate";
import { isRecord } from "./api/narrow";
import { fileSizeText, mmss } from "./number-texts";

export interface AnalysisWarning {
  code: string;
  params: Record<string, unknown>;
}

export const ENDS_EARLY = "DEMO_ENDS_EARLY";
export const UNTRACKED_PLAYERS = "UNTRACKED_PLAYERS";

export function readWarnings(v: unknown): AnalysisWarning[] {
  if (!Array.isArray(v)) return [];
  const out: AnalysisWarning[] = [];
  for (const w of v) if (isRecord(w) && typeof w.code === "string") out.push({ code: w.code, params: isRecord(w.params) ? w.params : {} });
  return out;
}

// The text of a warning; null for a code this interface does not know.
export function warningText(t: TranslateFn, w: AnalysisWarning): string | null {
  if (w.code === UNTRACKED_PLAYERS) return t("analysis.warning.untracked");
  if (w.code !== ENDS_EARLY) return null;
  const time = mmss(w.params.seconds);
  if (w.params.kind === "cut") return t("analysis.warning.endsEarlyCut", { size: fileSizeText(w.params.bytes), expected: fileSizeText(w.params.expected_bytes), time });
  return t("analysis.warning.endsEarlyUnfinished", { time });
}
