// Output folder, file name, path and range rules of the clip editor's export.
import { type Body, clipsOf, metaOf, tracksOf } from "./body-utils";
import type { RecordingRecord } from "./media-records";
import type { OutputSettings, TimelineClip } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { clipEnd } from "./clip-timing";
import { overlayEnd } from "./clip-timing";
import { VIDEO_EXTENSIONS } from "./project-contract";

export function evenResolutionProblem(output: Partial<OutputSettings> | null | undefined): { code: "SNIPLINE_EXPORT_RESOLUTION_INVALID"; params: { width: unknown; height: unknown } } | null {
  const w = output?.width;
  const h = output?.height;
  const ok = (v: unknown) => typeof v === "number" && Number.isInteger(v) && v > 0 && v % 2 === 0;
  return ok(w) && ok(h) ? null : { code: "SNIPLINE_EXPORT_RESOLUTION_INVALID", params: { width: w, height: h } };
}

const trimSeparators = (dir: string) => dir.replace(/[\\/]+$/, "");
const folderOf = (path: string) => {
  const p = path.replace(/\\/g, "/");
  const i = p.lastIndexOf("/");
  return i > 0 ? p.slice(0, i) : "";
};

const playable = (clip: TimelineClip) =>
  clip.source_type === "recorded_clip" || (clip.source_type === "file" && (VIDEO_EXTENSIONS as readonly string[]).includes(String(clip.file_path ?? "").toLowerCase().split(".").pop() ?? ""));

export function defaultExportDir(body: Body | null | undefined, recordingsById: Record<string, Partial<Pick<RecordingRecord, "_raw">>> = {}): string {
  const typed = trimSeparators(String(body?.output?.dir ?? "").trim());
  if (typed) return typed;
  const track = tracksOf(body).find((t) => t.type === "video" && !t.hidden && clipsOf(t).some(playable));
  for (const clip of track ? clipsOf(track) : []) {
    let path = "";
    if (clip.source_type === "file") path = String(clip.file_path ?? "");
    else path = String(recordingsById[String(clip.source_id)]?._raw?.output_path ?? metaOf(clip).output_path ?? "");
    const folder = path ? folderOf(path) : "";
    if (folder) return `${folder}/exports/snipline`;
  }
  return "";
}

const FALLBACK_STEM = "snipline";

export function exportFilename(output: Pick<Partial<OutputSettings>, "filename"> | null | undefined, projectName: unknown): string {
  const typed = String(output?.filename ?? "").trim();
  if (typed) return /\.mp4$/i.test(typed) ? typed : `${typed}.mp4`;
  const safe = String(projectName ?? "").replace(/[<>:/\\|?*"]/g, "_").trim() || FALLBACK_STEM;
  return safe ? `${safe}.mp4` : "snipline_export.mp4";
}

export function joinOutputPath(dir: unknown, filename: unknown): string {
  const d = trimSeparators(String(dir ?? "").trim());
  const f = String(filename ?? "").trim();
  if (!d || !f) return "";
  return `${d}${d.includes("\\") ? "\\" : "/"}${f}`;
}

export function projectLength(body: Body | null | undefined): number {
  let end = 0;
  for (const track of tracksOf(body)) for (const clip of clipsOf(track)) end = Math.max(end, clipEnd(clip));
  for (const o of Array.isArray(body?.overlays) ? body!.overlays : []) end = Math.max(end, overlayEnd(o));
  return end;
}

export function exportRange(output: Partial<OutputSettings> | null | undefined, totalSec: number) {
  const T = totalSec > 0 ? totalSec : 1;
  const start = clamp(numberOr(output?.range_start_sec, 0), 0, Math.max(0, T - 0.1));
  const rawEnd = numberOr(output?.range_end_sec, 0);
  const wanted = rawEnd > 0 ? rawEnd : T;
  const end = Math.min(T, Math.max(start + 0.1, wanted));
  const rangeMode = output?.range_mode === "custom" ? "custom" : "full";
  // Validity is judged on the stored end: a range the user left too short stays invalid.
  return { rangeMode, rangeStartSec: start, rangeEndSec: end, rangeValid: !(rangeMode === "custom" && Math.min(T, wanted) <= start + 0.05) };
}

export function editExportRange(output: Partial<OutputSettings> | null | undefined, totalSec: number, timeSec: number, edge: "start" | "end") {
  const T = totalSec > 0 ? totalSec : 1;
  const current = exportRange(output, totalSec);
  if (edge === "start") {
    const start = clamp(numberOr(timeSec, 0), 0, Math.max(0, T - 0.1));
    return { range_mode: "custom", range_start_sec: start, range_end_sec: Math.max(current.rangeEndSec, start + 0.1) };
  }
  const start = clamp(current.rangeStartSec, 0, Math.max(0, T - 0.1));
  return { range_mode: "custom", range_start_sec: start, range_end_sec: Math.max(start + 0.1, numberOr(timeSec, T)) };
}
