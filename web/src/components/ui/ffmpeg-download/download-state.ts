// The FFmpeg download state as the backend reports it, and how it reads.
import type { FfmpegDownloadState } from "../../../lib/api/settings";

export type { FfmpegDownloadState } from "../../../lib/api/settings";

export const ACTIVE_PHASES = new Set(["starting", "downloading", "extracting", "validating"]);
export const FIRST_POLL_MS = 400;
export const POLL_MS = 600;

export function isActivePhase(phase: unknown): boolean {
  return typeof phase === "string" && ACTIVE_PHASES.has(phase);
}

export function downloadSize(bytes: unknown): string {
  const n = typeof bytes === "number" && Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (n < 1024) return `${n} B`;
  if (n < 1048576) return `${Math.round(n / 1024)} KB`;
  if (n < 1073741824) return `${(n / 1048576).toFixed(1)} MB`;
  return `${(n / 1073741824).toFixed(1)} GB`;
}

export function hasPercent(state: FfmpegDownloadState): boolean {
  return typeof state.percent === "number" && Number.isFinite(state.percent);
}

// Width of the progress bar in percent: the reported share (at least 2), or 8 without one.
export function barPercent(state: FfmpegDownloadState): number {
  if (!hasPercent(state)) return 8;
  return Math.max(2, Math.min(100, state.percent as number));
}
