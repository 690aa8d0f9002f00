// Answers of the montage studio's calls: the pool of recordings, drafts, past exports, the
// statistics cards' candidates, uploaded avatars and portraits, and media frame rates.
// Recordings, drafts and exports are open records: the studio shows some fields and sends
// others back.
import { asRecord, isRecord, listOf, optId, optNumber, optNumeric, optText, pageOf, recordOrNull, recordsOf, withKnownFields, type JsonObject, type Page } from "./narrow";

// A recording of the pool (`recorded-clips`); the clip-kind helpers read the rest.
export interface RecordedClip {
  id: number;
  title?: string;
  category?: string;
  map_name?: string;
  player_name?: string;
  round?: number;
  kill_count?: number;
  duration_sec?: number;
  fps?: number;
  output_path?: string;
  demo_filename?: string;
  created_at?: string;
  [key: string]: unknown;
}

export function readRecordedClip(v: unknown): RecordedClip | null {
  const clip = withKnownFields<RecordedClip>(v, {
    id: optNumeric,
    title: optText,
    category: optText,
    map_name: optText,
    player_name: optText,
    round: optNumber,
    kill_count: optNumber,
    duration_sec: optNumber,
    fps: optNumber,
    output_path: optText,
    demo_filename: optText,
    created_at: optText,
  });
  return clip && typeof clip.id === "number" ? clip : null;
}

export const readRecordedClips = (v: unknown): Page<RecordedClip> => pageOf(v, readRecordedClip);

// `recorded-clips/batch-delete`.
export function readClipsDeleted(v: unknown): { deleted: number[]; notFound: number } {
  const o = asRecord(v);
  return { deleted: listOf(o.deleted, (d) => optNumeric(asRecord(d).id)), notFound: Array.isArray(o.not_found) ? o.not_found.length : 0 };
}

// A draft as listed and as opened (`montage/projects`, `montage/projects/{id}`).
export interface MontageDraft {
  id: number;
  name?: string;
  output_filename?: string;
  clip_count?: number;
  has_bgm?: boolean;
  updated_at?: string;
  body?: JsonObject | null;
  [key: string]: unknown;
}

export function readDraft(v: unknown): MontageDraft | null {
  const draft = withKnownFields<MontageDraft>(v, {
    id: optNumeric,
    name: optText,
    output_filename: optText,
    clip_count: optNumber,
    has_bgm: (x) => (typeof x === "boolean" ? x : undefined),
    updated_at: optText,
    body: (x) => (x === null ? null : recordOrNull(x) ?? undefined),
  });
  return draft && typeof draft.id === "number" ? draft : null;
}

export const readDrafts = (v: unknown): MontageDraft[] => listOf(asRecord(v).items, readDraft);

// The save answer: the draft's id and its normalised body.
export function readDraftSaved(v: unknown): { id: number | null; body: JsonObject | null } {
  const o = asRecord(v);
  return { id: optNumeric(o.id) ?? null, body: recordOrNull(o.body) };
}

// One export of the history (`montage/exports`).
export interface ExportRecord {
  id: number | string;
  name?: string;
  status?: string;
  output_path?: string;
  created_at?: string;
  error_msg?: string;
  clips_preview?: unknown[];
  body?: JsonObject | null;
  [key: string]: unknown;
}

export function readExportRecord(v: unknown): ExportRecord | null {
  const row = withKnownFields<ExportRecord>(v, {
    id: optId,
    name: optText,
    status: optText,
    output_path: optText,
    created_at: optText,
    error_msg: optText,
    clips_preview: (x) => (Array.isArray(x) ? x : undefined),
    body: (x) => (x === null ? null : recordOrNull(x) ?? undefined),
  });
  return row && row.id !== undefined ? row : null;
}

export const readExportHistory = (v: unknown): Page<ExportRecord> => pageOf(v, readExportRecord);

// `montage/exports/batch-delete`: the reasons of the exports that could not be removed.
export const readExportsDeleted = (v: unknown): string[] =>
  recordsOf(asRecord(v).failed)
    .map((f) => String(f.error ?? ""))
    .filter(Boolean);

// A candidate of the statistics cards (`cs-data-radar/candidates`).
export interface RadarCandidate {
  key: string;
  player_name?: string;
  steamid64?: string;
  avatar_url?: string;
  stats: JsonObject | null;
  has_parse_data?: boolean;
}

export function readRadarCandidates(v: unknown): RadarCandidate[] {
  return listOf(asRecord(v).candidates, (c): RadarCandidate | null => {
    if (!isRecord(c)) return null;
    const key = optId(c.key);
    if (key === undefined) return null;
    const candidate: RadarCandidate = { key: String(key), stats: recordOrNull(c.stats) };
    for (const k of ["player_name", "steamid64", "avatar_url"] as const) {
      const t = optText(c[k]);
      if (t !== undefined) candidate[k] = t;
    }
    if (typeof c.has_parse_data === "boolean") candidate.has_parse_data = c.has_parse_data;
    return candidate;
  });
}

// An uploaded avatar or portrait: the stored path and its address on the backend.
export function readUploadedImage(v: unknown): { path: string | null; url: string | null } {
  const o = asRecord(v);
  return { path: optText(o.path) ?? null, url: optText(o.url) ?? null };
}

// `montage/media-fps`: the frame rate per path (null when unknown or below 1).
export function readMediaFps(v: unknown): Record<string, number | null> {
  const out: Record<string, number | null> = {};
  for (const item of recordsOf(asRecord(v).items)) {
    const fps = optNumeric(item.fps);
    out[String(item.path)] = fps !== undefined && fps >= 1 ? fps : null;
  }
  return out;
}
