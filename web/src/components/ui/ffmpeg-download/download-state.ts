// The FFmpeg download state as the backend reports it, and how it reads.
import type { FfmpegDownloadState } from "../../../lib/api/settings";
import { inByteUnits } from "../../../lib/number-texts";

export type { FfmpegDownloadState } from "../../../lib/api/settings";

export const ACTIVE_PHASES = new Set(["starting", "downloading", "extracting", "validating"]);
export const FIRST_POLL_MS = 400;
export const POLL_MS = 600;

export function isActivePhase(phase: unknown): boolean {
  return typeof phase === "string" && ACTIVE_PHASES.has(phase);
}

export function downloadSize(bytes: unknown): string {
  const n = typeof bytes === "number" && Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  const { value, unit } = inByteUnits(n);
  if (unit === "B") return `${n} B`;
  return `${unit === "KiB" ? Math.round(value) : value.toFixed(1)} ${unit}`;
}

export function hasPercent(state: FfmpegDownloadState): boolean {
  return typeof state.percent === "number" && Number.isFinite(state.percent);
}

// Width of the progress bar in percent: the reported share (at least 2), or 8 without one.
export function barPercent(state: FfmpegDownloadState): number {
  if (!hasPercent(state)) return 8;
  return Math.max(2, Math.min(100, state.percent as number));
}
