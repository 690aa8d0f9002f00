// Formats of the editor's management and marker dialogs.
import { asRecord, isRecord } from "../../../lib/api/narrow";
import type { Marker } from "./project-body";
import { numberOr } from "../../../lib/numbers";
import { inByteUnits } from "../../../lib/number-texts";

export function formatBytes(value: unknown): string {
  const n = Number(value);
  if (!Number.isFinite(n) || n < 0) return "0 B";
  const { value: size, unit } = inByteUnits(n);
  if (unit === "B") return `${Math.round(n)} B`;
  return `${size.toFixed(unit === "GiB" ? 2 : 1)} ${unit}`;
}

// Two-digit minutes, a colon and seconds with two decimals padded to five characters.
export function markerTimeText(seconds: unknown): string {
  const s = Math.max(0, numberOr(seconds, 0));
  const minutes = Math.floor(s / 60);
  const rest = s - minutes * 60;
  return `${String(minutes).padStart(2, "0")}:${rest.toFixed(2).padStart(5, "0")}`;
}

export function filterMarkers(markers: Marker[], search: string): Marker[] {
  const q = search.toLowerCase();
  return [...markers]
    .sort((a, b) => a.time_sec - b.time_sec)
    .filter((m) => `${m.label ?? ""} ${markerTimeText(m.time_sec)}`.toLowerCase().includes(q));
}

export const MARKER_COLORS = ["#f59e0b", "#38bdf8", "#34d399", "#f472b6", "#a78bfa", "#fb7185"];

export const SNAPSHOT_REASONS: Record<string, string> = { before_export: "导出前", before_restore: "恢复前", save: "保存" };

// The text of a failed management action: the backend's detail, its message, else the fallback.
export function actionFailureText(error: unknown, fallback: string): string {
  const e = asRecord(error);
  const detail = asRecord(asRecord(e.response).data).detail ?? e.detail;
  if (typeof detail === "string" && detail.trim()) return detail;
  if (isRecord(detail) && typeof detail.message === "string" && detail.message) return detail.message;
  return fallback;
}
