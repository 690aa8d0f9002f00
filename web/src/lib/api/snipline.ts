// Answers of the clip editor's calls: project records and lists, snapshots, project files, style
// presets, the preview proxy cache and the encoder probe. A project's `body` stays `unknown`
// here: the editor's project schema (normalizeProjectBody) reads it, and refuses bodies of
// another schema. Assets and recordings are read by the media records of the editor.
import { asRecord, isRecord, listOf, optBool, optId, optNumber, optNumeric, optText, readShape, recordsOf, type JsonObject, type Shape } from "./narrow";

export interface ProjectRecord {
  id: number | null;
  name?: string;
  body: unknown;
  updated_at?: string;
}

export function readProjectRecord(v: unknown): ProjectRecord {
  const o = asRecord(v);
  const id = optNumeric(o.id);
  return { id: id !== undefined && Number.isInteger(id) && id > 0 ? id : null, name: optText(o.name), body: o.body, updated_at: optText(o.updated_at) };
}

export interface ProjectListItem {
  id: number;
  name?: string;
  updated_at?: string;
  [key: string]: unknown;
}

export function readProjectList(v: unknown): ProjectListItem[] {
  return listOf(asRecord(v).items, (item) => {
    if (!isRecord(item)) return null;
    const id = optNumeric(item.id);
    if (id === undefined) return null;
    return { ...item, id, name: optText(item.name), updated_at: optText(item.updated_at) };
  });
}

// `snipline/projects/batch-delete`: how many went and which.
export function readProjectsDeleted(v: unknown): { deleted: number | undefined; ids: unknown[] | undefined } {
  const o = asRecord(v);
  return { deleted: optNumber(o.deleted), ids: Array.isArray(o.ids) ? o.ids : undefined };
}

export const SNAPSHOT = { id: "id", reason: "text", created_at: "text" } as const;
export type Snapshot = Shape<typeof SNAPSHOT>;
export const readSnapshots = (v: unknown): Snapshot[] => listOf(asRecord(v).items, (s) => (isRecord(s) ? readShape(s, SNAPSHOT) : null));

// `snipline/projects/{id}/project-file/export`: where the file went (desktop), or the address to
// download it from and its name, with its size and how many assets it refers to.
export const readProjectFileExport = (v: unknown) =>
  readShape(v, { saved_path: "text", download_url: "text", filename: "text", file_size: "numeric", asset_count: "numeric" });
export type ProjectFileExport = ReturnType<typeof readProjectFileExport>;

// `snipline/projects/project-file/import`: the new project, and how many of its assets were
// found and how many wait to be relinked.
export type ProjectFileImport = ProjectRecord & { asset_count?: number; offline_asset_count?: number };
export function readProjectFileImport(v: unknown): ProjectFileImport {
  const o = asRecord(v);
  return { ...readProjectRecord(o), asset_count: optNumeric(o.asset_count), offline_asset_count: optNumeric(o.offline_asset_count) };
}

// Proxy-cache actions answer the new cache state; `ok: false` with a `detail` is a refusal.
export interface ActionAnswer {
  ok?: boolean;
  detail?: unknown;
}
export const readActionAnswer = (v: unknown): ActionAnswer => {
  const o = asRecord(v);
  return { ok: optBool(o.ok), detail: o.detail };
};

// `snipline/assets/{id}/metadata`: what probing the file found.
export const readAssetMetadata = (v: unknown) => readShape(v, { duration_sec: "numeric", width: "numeric", height: "numeric", fps: "numeric", codec_name: "text" });
export type AssetMetadata = ReturnType<typeof readAssetMetadata>;

export interface PresetRecord {
  id: number | string;
  name?: string;
  kind?: string;
  body?: JsonObject;
  [key: string]: unknown;
}

export const readPresets = (v: unknown): PresetRecord[] =>
  listOf(asRecord(v).items, (p) => {
    if (!isRecord(p)) return null;
    const id = optId(p.id);
    return id === undefined ? null : { ...p, id, name: optText(p.name), kind: optText(p.kind), body: isRecord(p.body) ? p.body : undefined };
  });

// `snipline/presets/{id}/apply`: the changed body (still to be normalised) and what the backend
// warns about, as texts.
export function readPresetApplied(v: unknown): { project_body: JsonObject | null; warnings: string[] } {
  const o = asRecord(v);
  const warnings = (Array.isArray(o.warnings) ? o.warnings : []).map((w) => (isRecord(w) ? String(w.message ?? "") : String(w))).filter(Boolean);
  return { project_body: isRecord(o.project_body) ? o.project_body : null, warnings };
}

export const PROXY_CACHE = { proxy_bytes: "number", proxy_files: "number", orphan_bytes: "number", orphan_files: "number", proxy_required_assets: "number", resolution: "number" } as const;
export type ProxyCacheState = Shape<typeof PROXY_CACHE>;
export const readProxyCache = (v: unknown): ProxyCacheState => readShape(v, PROXY_CACHE);

// `config/detect-encoder`.
export interface EncoderProbe {
  selected?: string;
  hw: { codec?: string; probe_ok?: boolean }[];
  libx264_available?: boolean;
}

export function readEncoderProbe(v: unknown): EncoderProbe {
  const o = asRecord(v);
  return {
    ...readShape(o, { selected: "text", libx264_available: "bool" }),
    hw: recordsOf(o.hw).map((h) => readShape(h, { codec: "text", probe_ok: "bool" })),
  };
}

// `snipline/assets/{id}/preview/request`: the segment that covers the asked time.
export interface PreviewAnswer {
  status?: string;
  requested_segment?: number;
  segment_start_sec?: number;
  segment_end_sec?: number;
  segment_url?: string | null;
  error?: string;
}

export const readPreviewAnswer = (v: unknown): PreviewAnswer =>
  readShape(v, { status: "text", requested_segment: "number", segment_start_sec: "number", segment_end_sec: "number", segment_url: "text", error: "text" });

// `snipline/assets/validate`: the media references of the body that cannot be used: the path,
// the file's name, what kind of reference it is and, for a recording, its id.
export type UnavailableAsset = Shape<{ path: "text"; name: "text"; kind: "text"; reference: "text" }> & { source_id?: unknown };
export const readUnavailableAssets = (v: unknown): UnavailableAsset[] =>
  recordsOf(asRecord(v).items).map((r) => ({ ...readShape(r, { path: "text", name: "text", kind: "text", reference: "text" }), source_id: r.source_id }));

// `snipline/assets/link`: each file the backend refused, with its reason as a `detail` (a text,
// or a code with its parameters).
export interface LinkRefusal {
  path: string;
  detail: unknown;
}
export const readLinkRefusals = (v: unknown): LinkRefusal[] => recordsOf(asRecord(v).failed).map((r) => ({ path: typeof r.path === "string" ? r.path : "", detail: r.error }));

// `…/waveform`: the peaks of a span of a source's sound, and the source seconds they cover.
export interface WaveformAnswer {
  peaks: number[];
  start_sec?: number;
  end_sec?: number;
}
export function readWaveform(v: unknown): WaveformAnswer {
  const o = asRecord(v);
  return { peaks: Array.isArray(o.peaks) ? o.peaks.map((p) => optNumber(p) ?? 0) : [], start_sec: optNumber(o.start_sec) ?? Number.NaN, end_sec: optNumber(o.end_sec) ?? Number.NaN };
}

// The editor's file picker: the chosen paths (one or several).
export function readPickedFiles(v: unknown): string[] {
  const o = asRecord(v);
  const list = Array.isArray(o.paths) ? o.paths : [o.path];
  return list.filter((p): p is string => typeof p === "string" && p !== "");
}
