// The guide's readiness checklist: items, their states and card tones.
import type { QuickCheck, QuickCheckStep } from "../../../lib/api/settings";

export type { QuickCheck } from "../../../lib/api/settings";

export type ChecklistKey = QuickCheckStep;

export const CHECKLIST: readonly { key: ChecklistKey; required: boolean; labelKey: string; descKey: string; link: string }[] = [
  { key: "obs_configured", required: true, labelKey: "guide.setupObsLabel", descKey: "guide.setupObsDesc", link: "/settings?tab=video" },
  { key: "cs2_path_ok", required: true, labelKey: "guide.setupCs2Label", descKey: "guide.setupCs2Desc", link: "/settings?tab=paths" },
  { key: "ffmpeg_ok", required: false, labelKey: "guide.setupFfmpegLabel", descKey: "guide.setupFfmpegDesc", link: "/settings?tab=video" },
  { key: "ai_key_ok", required: false, labelKey: "guide.setupAiLabel", descKey: "guide.setupAiDesc", link: "/settings?tab=parse" },
];

export type CardTone = "neutral" | "ok" | "fail" | "unavailable";

// The backend's words when this step cannot be completed on this system; null when it can.
export function unavailableStep(status: QuickCheck | null, key: ChecklistKey): string | null {
  const reason = status?.unavailable?.[key];
  return status?.[key] !== true && typeof reason === "string" ? reason : null;
}

export function cardTone(status: QuickCheck | null, loading: boolean, key: ChecklistKey, required: boolean): CardTone {
  if (loading || !status) return "neutral";
  if (status[key] === true) return "ok";
  // Not a task for the user: nothing here can provide it.
  if (unavailableStep(status, key) !== null) return "unavailable";
  return required ? "fail" : "neutral";
}

export function allRequiredReady(status: QuickCheck | null, loading: boolean): boolean {
  return !loading && Boolean(status) && CHECKLIST.filter((c) => c.required).every((c) => status![c.key] === true);
}

export const SHORTCUTS: readonly { path: string; key: string }[] = [
  { path: "/library", key: "guide.navLibrary" },
  { path: "/queue", key: "guide.navQueue" },
  { path: "/montage", key: "guide.navMontage" },
  { path: "/settings?tab=video", key: "guide.navObsConfig" },
  { path: "/params", key: "guide.navParams" },
  { path: "/player-game-config", key: "guide.navPlayerConfig" },
  { path: "/settings", key: "guide.navSettings" },
];

export const FAQ_COUNT = 21;
export const QUICK_CHECK_POLL_MS = 15_000;
