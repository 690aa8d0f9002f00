// Media-bin records: assets and recordings as the backend returns them, their titles, the
// views and filters, dropped-path parsing and the checks and body rewrites of a relink.
import { type Body, deepClone, metaOf, overlaysOf, tracksOf, clipsOf } from "./body-utils";
import { asRecord, isRecord, optId, optNumber, optText, withKnownFields, type JsonObject } from "../../../lib/api/narrow";
import type { MediaMeta } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import type { MediaItem } from "./media-clips";

const positive = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : null;
};

export type AssetRecord = MediaItem & {
  mediaKind: "asset";
  asset_uid: unknown;
  origin_type: string;
  origin_ref: unknown;
  origin_metadata: JsonObject;
  name: string;
  kind: string;
  asset_registered: boolean;
  storage_mode: string;
  source_status: string;
  source_available: boolean;
  metadata_status: string;
};

export const KNOWN_ASSET_KINDS = ["video", "webm", "image", "audio", "font"] as const;

export function normalizeAsset(raw: unknown): AssetRecord | null {
  const known = withKnownFields<MediaItem>(raw, { duration_sec: optNumber, duration: optNumber, width: optNumber, height: optNumber, path: optText, file_path: optText });
  if (!known || !isRecord(raw)) return null;
  const id = optId(raw.id);
  if (id === undefined) return null;
  const sourceStatus = String(raw.source_status ?? "available");
  return {
    ...known,
    id,
    mediaKind: "asset",
    asset_uid: raw.asset_uid ?? null,
    origin_type: String(raw.origin_type ?? "local_file"),
    origin_ref: raw.origin_ref ?? null,
    origin_metadata: asRecord(raw.origin_metadata),
    name: raw.name ? String(raw.name) : `asset-${id}`,
    kind: raw.kind ? String(raw.kind) : "file",
    asset_registered: raw.asset_registered !== false,
    storage_mode: String(raw.storage_mode ?? "managed"),
    source_status: sourceStatus,
    source_available: raw.source_available !== false && sourceStatus !== "missing" && sourceStatus !== "changed",
    metadata_status: String(raw.metadata_status ?? "ready"),
    path: optText(raw.file_path),
    file_path: optText(raw.file_path),
    fps: positive(raw.fps) ?? undefined,
    has_alpha: raw.has_alpha === true,
    is_looping_animation: raw.is_looping_animation === true,
    codec_name: optText(raw.codec_name),
    audio_codec_name: optText(raw.audio_codec_name),
    has_audio: raw.has_audio === true || Boolean(raw.audio_codec_name),
    preview_proxy_required: raw.preview_proxy_required === true,
    preview_proxy_status: String(raw.preview_proxy_status ?? "not_needed"),
    preview_proxy_mode: String(raw.preview_proxy_mode ?? "direct"),
    preview_segment_step_sec: positive(raw.preview_segment_step_sec) ?? undefined,
    preview_proxy_version: String(raw.preview_proxy_version ?? "source"),
  };
}

export const assetUsable = (a: AssetRecord) => a.asset_registered && a.source_available && a.source_status !== "missing";
export const isRegisteredRecording = (a: AssetRecord) => a.origin_type === "quorvis_recording";

const CATEGORY_WORDS: Record<string, string> = { highlight: "高光", fail: "下饭", compilation: "合集", timeline: "时间线", meme_death: "梗死亡" };

export const baseName = (path: unknown) => String(path ?? "").split(/[\\/]/).pop() ?? "";

export function recordingTitle(raw: JsonObject, category: string): string {
  const map = String(raw.map_name ?? raw.map ?? "").replace(/^de_/, "");
  const round = raw.round !== undefined && raw.round !== null && raw.round !== "" ? `R${raw.round}` : "";
  const player = String(raw.player_name ?? raw.player ?? "");
  const parts = [CATEGORY_WORDS[category] ?? "", map, round, player].filter(Boolean);
  if (parts.length) return parts.join(" · ");
  const file = baseName(raw.output_path).replace(/\.[^.]+$/, "");
  if (file) return file;
  const demo = String(raw.demo_filename || raw.demo_path || "").replace(/\.dem$/i, "");
  if (demo) return baseName(demo) || demo;
  return `Clip #${raw.id}`;
}

export interface RecordingRecord extends MediaItem {
  mediaKind: "recorded" | "asset";
  title: string;
  player: string;
  map: string;
  category: string;
  duration: number;
  fps: number | undefined;
  round: unknown;
  score: unknown;
  ai: unknown;
  tags: string[];
  _raw: JsonObject;
  recordingId?: number;
  asset?: AssetRecord;
}

export function normalizeRecording(raw: unknown): RecordingRecord | null {
  if (!isRecord(raw)) return null;
  const id = Number(raw.id);
  if (!Number.isFinite(id)) return null;
  const category = String(raw.category || raw.workbench_clip_kind || "highlight").toLowerCase();
  const duration = Number(raw.duration_sec);
  const tags = (Array.isArray(raw.context_tags) ? raw.context_tags : [])
    .map((t: unknown) => String(t ?? "").trim())
    .filter(Boolean)
    .slice(0, 8);
  return {
    id,
    mediaKind: "recorded",
    title: recordingTitle(raw, category),
    player: String(raw.player_name || raw.player || "—"),
    map: String(raw.map_name || raw.map || "—"),
    category,
    duration: Number.isFinite(duration) && duration >= 0 ? duration : 0,
    fps: positive(raw.fps) ?? positive(raw.frame_rate) ?? undefined,
    round: raw.round,
    score: raw.ai_score,
    ai: raw.ai_comment ?? raw.ai_commentary,
    tags,
    _raw: raw,
  };
}

// A registered recording, shown among the recordings with its asset's file.
export function registeredRecording(asset: AssetRecord): RecordingRecord {
  const originId = Number(asset.origin_ref);
  const recordingId = Number.isFinite(originId) && originId > 0 ? originId : undefined;
  const raw = { ...asset.origin_metadata, id: recordingId ?? asset.id, output_path: asset.file_path, duration_sec: asset.duration_sec, fps: asset.fps };
  const rec = normalizeRecording(raw) ?? normalizeRecording({ id: 0 })!;
  return { ...rec, ...asset, title: rec.title, player: rec.player, map: rec.map, category: rec.category, tags: rec.tags, round: rec.round, score: rec.score, ai: rec.ai, _raw: rec._raw, mediaKind: "asset", recordingId, duration: numberOr(asset.duration_sec, rec.duration), asset };
}

export const RECORDING_FILTERS = ["all", "highlight", "fail", "compilation", "timeline"] as const;
export const LOCAL_FILTERS = ["all", "video", "image", "webm", "audio", "font"] as const;

export function recordingsView(assets: AssetRecord[], recordings: RecordingRecord[], filter: string, search: string): RecordingRecord[] {
  const registered = assets.filter(isRegisteredRecording).map(registeredRecording);
  const represented = new Set(registered.map((r) => r.recordingId).filter((v) => v !== undefined));
  const all = [...registered, ...recordings.filter((r) => !represented.has(Number(r.id)))];
  const q = search.trim().toLowerCase();
  return all.filter((r) => {
    if (filter !== "all" && r.category !== filter) return false;
    if (!q) return true;
    return [r.title, r.player, r.map, ...r.tags].some((s) => String(s).toLowerCase().includes(q));
  });
}

export function localView(assets: AssetRecord[], filter: string, search: string): AssetRecord[] {
  const q = search.trim().toLowerCase();
  return assets.filter((a) => !isRegisteredRecording(a) && (filter === "all" || a.kind === filter) && (!q || `${a.name} ${a.kind}`.toLowerCase().includes(q)));
}

// Positive asset ids the body refers to: clips, overlays and the background music.
export function usedAssetIds(body: Body | null | undefined): Set<number> {
  const ids = new Set<number>();
  const add = (v: unknown) => {
    const n = Number(v);
    if (Number.isFinite(n) && n > 0) ids.add(n);
  };
  for (const track of tracksOf(body)) for (const c of clipsOf(track)) add(metaOf(c).asset_id);
  for (const o of overlaysOf(body)) add(metaOf(o).asset_id);
  if (isRecord(body?.audio) && isRecord(body!.audio.bgm)) add(body!.audio.bgm.asset_id);
  return ids;
}

// What the backend validates again whenever it changes.
export function mediaSignature(body: Body | null | undefined): string {
  if (!body) return "";
  const tracks = tracksOf(body).map((t) => [t.id, t.type, !!t.hidden, !!t.muted, !!t.solo, clipsOf(t).map((c) => [c.source_type, c.source_id, c.file_path])]);
  const overlays = overlaysOf(body).map((o) => [o.type, o.asset_path, isRecord(o.text) ? o.text.font_file : null]);
  const bgm = isRecord(body.audio) && isRecord(body.audio.bgm) ? body.audio.bgm.path : null;
  return JSON.stringify([tracks, overlays, bgm]);
}

export const LINKABLE_EXTENSIONS = ["webm", "png", "gif", "jpg", "jpeg", "webp", "mp4", "mov", "m4v", "mkv", "avi", "mp3", "wav", "m4a", "aac", "ogg", "flac", "woff", "woff2", "ttf", "otf"];

export function uniquePaths(paths: unknown[]): string[] {
  return [...new Set(paths.map((p) => String(p ?? "").trim()).filter(Boolean))];
}

const ABSOLUTE = /^(?:[A-Za-z]:[\\/]|\\\\|\/)/;

// One line of dropped text as a local path, or null.
export function droppedLineToPath(line: string): string | null {
  const text = line.trim();
  if (!text || text.startsWith("#")) return null;
  if (ABSOLUTE.test(text)) return text;
  if (!/^file:\/\//i.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    return null;
  }
  const host = url.hostname;
  if (host && host.toLowerCase() !== "localhost") return `\\\\${host}${path.replace(/\//g, "\\")}`;
  // A drive path becomes a Windows path; any other local address is a POSIX path and keeps its slashes.
  if (!/^\/[A-Za-z]:/.test(path)) return path;
  return path.slice(1).replace(/\//g, "\\");
}

export function droppedPaths(filePaths: unknown[], uriList: string, plain: string): string[] {
  const out: string[] = filePaths.filter((p): p is string => typeof p === "string" && p !== "");
  for (const text of [uriList, plain]) for (const line of String(text ?? "").split(/\r?\n/)) {
    const p = droppedLineToPath(line);
    if (p) out.push(p);
  }
  return uniquePaths(out);
}

export const normPath = (p: unknown) => String(p ?? "").trim().replace(/\\/g, "/").toLowerCase();

// Whether a linked asset may replace a reference of the given kind.
export function relinkFits(reference: string, asset: AssetRecord): boolean {
  if (reference === "font") return asset.kind === "font";
  if (reference === "audio" || reference === "bgm") return asset.kind === "audio";
  if (reference === "overlay") return ["image", "video", "webm"].includes(asset.kind);
  if (reference === "video" || reference === "recording") return asset.kind === "video" || asset.kind === "webm";
  return true;
}

export interface RelinkReference {
  kind: string;
  path: string;
  sourceId?: unknown;
}

const stem = (name: string) => name.replace(/\.[^.]+$/, "");

// Points every reference of the old media at the new asset; null when nothing matched.
export function rewriteReferences(body: Body, ref: RelinkReference, asset: AssetRecord): Body | null {
  const next = deepClone(body);
  const oldPath = normPath(ref.path);
  const newPath = String(asset.file_path ?? asset.path ?? "");
  let changed = false;
  const sourceId = Number(ref.sourceId);
  const metaPatch = (meta: MediaMeta): MediaMeta => ({
    ...meta,
    asset_id: asset.id,
    name: asset.name ?? meta.name,
    kind: asset.kind ?? meta.kind,
    duration_sec: asset.duration_sec ?? meta.duration_sec,
    source_width: asset.width ?? meta.source_width,
    source_height: asset.height ?? meta.source_height,
  });
  for (const track of tracksOf(next)) {
    for (const clip of clipsOf(track)) {
      const byRecording = ref.kind === "recording" && Number.isFinite(sourceId) && Number(clip.source_id) === sourceId;
      const byPath = oldPath !== "" && normPath(clip.file_path) === oldPath;
      if (!byRecording && !byPath) continue;
      clip.source_type = "file";
      clip.source_id = null;
      clip.file_path = newPath;
      clip.meta = metaPatch(metaOf(clip));
      const d = positive(asset.duration_sec);
      if (d !== null) {
        clip.trim_in = clamp(numberOr(clip.trim_in, 0), 0, d - 0.05);
        const out = Number.isFinite(Number(clip.trim_out)) && clip.trim_out !== null ? Number(clip.trim_out) : d;
        clip.trim_out = Math.max(clip.trim_in + 0.05, Math.min(out, d));
      }
      changed = true;
    }
  }
  for (const o of overlaysOf(next)) {
    if (oldPath && normPath(o.asset_path) === oldPath) {
      o.asset_path = newPath;
      o.meta = metaPatch(metaOf(o));
      changed = true;
    }
    if (oldPath && isRecord(o.text) && normPath(o.text.font_file) === oldPath) {
      o.text = { ...o.text, font_file: newPath, font_family: stem(String(asset.name ?? "")) || "Imported font" };
      o.meta = metaPatch(metaOf(o));
      changed = true;
    }
  }
  const bgm = isRecord(next.audio) && isRecord(next.audio.bgm) ? next.audio.bgm : null;
  if (bgm && oldPath && normPath(bgm.path) === oldPath) {
    next.audio.bgm = { ...bgm, path: newPath, name: asset.name ?? bgm.name, asset_id: asset.id, duration_sec: asset.duration_sec ?? bgm.duration_sec };
    changed = true;
  }
  return changed ? next : null;
}

export function voiceoverFileName(now: Date, mime: string): string {
  return `voiceover-${now.toISOString().replace(/[:.]/g, "-")}.${/ogg/.test(mime) ? "ogg" : "webm"}`;
}
