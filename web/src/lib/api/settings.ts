// Answers of the shell frame's and the settings page's calls: the configuration and its quick
// check, detections and pickers, OBS status and checks, storage facts and their actions, the
// sky materials, FFmpeg and the webhook test.
import { apiClient } from "../api-client";
import { isFiniteNumber } from "../numbers";
import { asRecord, isRecord, listOf, mapOf, optBool, optText, readShape, textsOf, type JsonObject, type Shape } from "./narrow";

// The configuration (`GET config`) is an open document: the settings form edits it by path and
// sends back what changed, so it stays a JSON object; the frame reads its fields with their own
// defaults (see the shared configuration hooks).
export const readConfig = (v: unknown): JsonObject => asRecord(v);

// `config/quick-check`: which of the required and optional set-up steps are done, and, under
// `unavailable`, the backend's words for each step that no setting can complete on this system.
export const QUICK_CHECK = { obs_configured: "bool", cs2_path_ok: "bool", ffmpeg_ok: "bool", ai_key_ok: "bool" } as const;
export type QuickCheckStep = keyof typeof QUICK_CHECK;
export type QuickCheck = Shape<typeof QUICK_CHECK> & { unavailable?: Partial<Record<QuickCheckStep, string>> };
export const readQuickCheck = (v: unknown): QuickCheck | null => {
  if (!isRecord(v)) return null;
  const steps = readShape(v, QUICK_CHECK);
  if (!isRecord(v.unavailable)) return steps;
  const unavailable = mapOf(v.unavailable, optText);
  return { ...steps, unavailable: Object.fromEntries(Object.entries(unavailable).filter(([k]) => k in QUICK_CHECK)) };
};

// A detection (`config/detect-cs2`, `config/detect-ffmpeg`, `config/detect-obs`) answers the found
// path under a field the caller names; the pickers answer `path`.
export const readDetectedPath = (v: unknown, field: string): string | undefined => optText(asRecord(v)[field]);
export const readPickedPath = (v: unknown): string | undefined => optText(asRecord(v).path);

export const readPickedPaths = (v: unknown): string[] => {
  const o = asRecord(v);
  if (Array.isArray(o.paths)) return textsOf(o.paths);
  const one = optText(o.path);
  return one ? [one] : [];
};

export const OBS_CHECK = { connected: "bool", path_ok: "bool", error: "text", restart_obs_required: "bool" } as const;
export type ObsConfigCheck = Shape<typeof OBS_CHECK>;
export const readObsConfigCheck = (v: unknown): ObsConfigCheck => readShape(v, OBS_CHECK);

export interface ObsStatus {
  obs_connected?: boolean;
  monitor?: { width?: number; height?: number };
  video?: { base_width?: number; base_height?: number; output_width?: number; output_height?: number };
  scene?: { dedicated_scene_exists?: boolean; capture_source_exists?: boolean; source_fit_to_canvas?: boolean };
  recording?: {
    output_mode?: string;
    encoder?: string;
    recommended_encoder?: { id?: string; label?: string } | null;
    stream_encoder?: string;
    format?: string;
    rec_quality?: string;
    output_path?: string;
  };
}

export function readObsStatus(v: unknown): ObsStatus {
  const o = asRecord(v);
  const status: ObsStatus = {};
  const connected = optBool(o.obs_connected);
  if (connected !== undefined) status.obs_connected = connected;
  if (isRecord(o.monitor)) status.monitor = readShape(o.monitor, { width: "number", height: "number" });
  if (isRecord(o.video)) status.video = readShape(o.video, { base_width: "number", base_height: "number", output_width: "number", output_height: "number" });
  if (isRecord(o.scene)) status.scene = readShape(o.scene, { dedicated_scene_exists: "bool", capture_source_exists: "bool", source_fit_to_canvas: "bool" });
  if (isRecord(o.recording)) {
    const r = o.recording;
    status.recording = {
      ...readShape(r, { output_mode: "text", encoder: "text", stream_encoder: "text", format: "text", rec_quality: "text", output_path: "text" }),
      ...(r.recommended_encoder === null ? { recommended_encoder: null } : isRecord(r.recommended_encoder) ? { recommended_encoder: readShape(r.recommended_encoder, { id: "text", label: "text" }) } : {}),
    };
  }
  return status;
}

// `obs-config/calibrate`.
export function readCalibration(v: unknown): { changed: string[]; error: string; restart_obs_required: boolean } {
  const o = asRecord(v);
  return { changed: Array.isArray(o.changed) ? o.changed.map(String) : [], error: optText(o.error) ?? "", restart_obs_required: o.restart_obs_required === true };
}

// Storage facts of the paths tab. A cache this installation does not offer answers its empty
// state with the backend's words under `unavailable`.
export const readDemoCacheInfo = (v: unknown) =>
  readShape(v, { path: "text", default_path: "text", custom: "bool", file_count: "number", baseline_count: "number", total_bytes: "number", demo_cached: "number", demo_total: "number", unavailable: "text" });
export type DemoCacheInfo = ReturnType<typeof readDemoCacheInfo>;
export const readSniplineStorage = (v: unknown) => readShape(v, { path: "text", default_path: "text", size_bytes: "number", custom: "bool" });
export type SniplineStorageInfo = ReturnType<typeof readSniplineStorage>;
export const readReplayCacheInfo = (v: unknown) => readShape(v, { path: "text", files: "number", bytes: "number" });
export type ReplayCacheInfo = ReturnType<typeof readReplayCacheInfo>;
export const readDataDirInfo = (v: unknown) => readShape(v, { path: "text", size_str: "text", logs_path: "text" });
export type DataDirInfo = ReturnType<typeof readDataDirInfo>;

export const readDemoCacheMigration = (v: unknown) => readShape(v, { path: "text", moved: "number", db_updated: "number", unchanged: "bool" });
export const readDemoCacheClear = (v: unknown) => readShape(v, { removed_files: "number", demos_invalidated: "number", protected_demos: "number" });
export const readRemovedFiles = (v: unknown) => readShape(v, { removed_files: "number", removed_bytes: "number" });

// A storage migration job (`snipline/storage/migrate`).
export const readMigrationJob = (v: unknown) =>
  readShape(v, { job_id: "text", status: "text", stage: "text", progress: "number", copied_files: "number", total_files: "number", path: "text", warning: "text", error: "text" });
export type MigrationJob = ReturnType<typeof readMigrationJob>;

// Sky materials (`game-resources/skyboxes`).
export const SKYBOX = { id: "text", source: "text", display_name: "text", preview_url: "text", available: "bool", material_original_name: "text", texture_original_name: "text", size_bytes: "number" } as const;
export type SkyboxResource = Shape<typeof SKYBOX> & { id: string };

export const readSkyboxes = (v: unknown): SkyboxResource[] =>
  listOf(v, (item) => {
    const s = readShape(item, SKYBOX);
    return s.id === undefined ? null : (s as SkyboxResource);
  });
export const readSkyboxList = (v: unknown): SkyboxResource[] => readSkyboxes(asRecord(v).items);
export const readSkyboxDeleted = (v: unknown): { recording_skybox_reset: boolean } => ({ recording_skybox_reset: asRecord(v).recording_skybox_reset === true });

// `config/test-webhook`.
export const readWebhookTest = (v: unknown) => readShape(v, { ok: "bool", detail: "text" });

// `config/ffmpeg-check` (also the montage studio and the editor).
export const FFMPEG_CHECK = { ok: "bool", reason: "text", message: "text", tweenforge_available: "bool", tweenforge_sharpen_available: "bool", tweenforge_legacy_sharpen: "bool" } as const;
export type FfmpegCheck = Shape<typeof FFMPEG_CHECK>;
export const readFfmpegCheck = (v: unknown): FfmpegCheck => readShape(v, FFMPEG_CHECK);

// `config/ffmpeg-download`: the download's state (`percent` null while its size is unknown;
// `unavailable`: the backend's words when it offers no download).
const FFMPEG_DOWNLOAD = { phase: "text", downloaded_bytes: "number", total_bytes: "number", source_label: "text", path: "text", error: "text", unavailable: "text" } as const;
export type FfmpegDownloadState = Shape<typeof FFMPEG_DOWNLOAD> & { percent?: number | null };
export function readFfmpegDownload(v: unknown): FfmpegDownloadState {
  const state: FfmpegDownloadState = readShape(v, FFMPEG_DOWNLOAD);
  const percent = asRecord(v).percent;
  if (percent === null || isFiniteNumber(percent)) state.percent = percent;
  return state;
}

// The calls of this area that several pages share.
export const settingsApi = {
  getQuickCheck: async () => readQuickCheck((await apiClient.get("config/quick-check")).data),
  getObsStatus: async () => readObsStatus((await apiClient.get("obs-config/status")).data),
  checkObsConfig: async (body: unknown) => readObsConfigCheck((await apiClient.post("obs/config-check", body)).data),
  calibrateObs: async () => readCalibration((await apiClient.post("obs-config/calibrate")).data),
  detectPath: async (path: string, field: string) => readDetectedPath((await apiClient.post(path)).data, field),
  pickFile: async (fileType: string) => readPickedPath((await apiClient.post("file-picker", { file_type: fileType })).data),
  pickDirectory: async () => readPickedPath((await apiClient.post("directory-picker")).data),
  openFolder: (path: string) => apiClient.post("open-folder", { path }),
  listSkyboxes: async () => readSkyboxList((await apiClient.get("game-resources/skyboxes")).data),
  renameSkybox: (id: string, name: string) => apiClient.patch(`game-resources/skyboxes/${encodeURIComponent(id)}`, { display_name: name }),
  deleteSkybox: async (id: string) => readSkyboxDeleted((await apiClient.delete(`game-resources/skyboxes/${encodeURIComponent(id)}`)).data),
  uploadSkybox: (body: FormData) => apiClient.post("game-resources/skyboxes", body),
  testWebhook: async (hook: unknown) => readWebhookTest((await apiClient.post("config/test-webhook", hook)).data),
  getFfmpegDownload: async () => readFfmpegDownload((await apiClient.get("config/ffmpeg-download")).data),
  startFfmpegDownload: async () => readFfmpegDownload((await apiClient.post("config/ffmpeg-download")).data),
  getDemoCache: async () => readDemoCacheInfo((await apiClient.get("demo-cache")).data),
  migrateDemoCache: async (destination: string) => readDemoCacheMigration((await apiClient.post("demo-cache/migrate", { destination })).data),
  clearDemoCache: async () => readDemoCacheClear((await apiClient.post("demo-cache/clear")).data),
  getSniplineStorage: async () => readSniplineStorage((await apiClient.get("snipline/storage")).data),
  migrateSniplineStorage: async (destination: string) => readMigrationJob((await apiClient.post("snipline/storage/migrate", { destination })).data),
  getSniplineMigration: async (id: string) => readMigrationJob((await apiClient.get(`snipline/storage/migrate/${encodeURIComponent(id)}`)).data),
  cancelSniplineMigration: async (id: string) => {
    const { data } = await apiClient.delete(`snipline/storage/migrate/${encodeURIComponent(id)}`);
    return isRecord(data) ? readMigrationJob(data) : null;
  },
  clearProxyCache: async () => readRemovedFiles((await apiClient.post("snipline/proxy-cache/clear")).data),
  getReplayCache: async () => readReplayCacheInfo((await apiClient.get("demo/replay/cache")).data),
  clearReplayCache: async () => readRemovedFiles((await apiClient.delete("demo/replay/cache")).data),
  getDataDir: async () => readDataDirInfo((await apiClient.get("config/data-dir-info")).data),
  openDataDir: () => apiClient.post("config/open-dir"),
  openLogs: () => apiClient.post("config/open-logs"),
};
