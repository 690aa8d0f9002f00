// Every backend call of the clip editor, over the interface's one HTTP client.
// Every answer is read into its type here; the editor never sees the backend's raw JSON.
import type { AxiosProgressEvent } from "axios";
import { apiClient, type ApiClient } from "../../../lib/api-client";
import { readExportJob, type ExportJob } from "../../../lib/api/exports";
import { asRecord, isRecord, listOf, type JsonObject } from "../../../lib/api/narrow";
import { readFfmpegCheck } from "../../../lib/api/settings";
import {
  readActionAnswer,
  readAssetMetadata,
  readEncoderProbe,
  readPickedFiles,
  readPresetApplied,
  readPresets,
  readPreviewAnswer,
  readProjectFileExport,
  readProjectFileImport,
  readProjectList,
  readProjectRecord,
  readProjectsDeleted,
  readLinkRefusals,
  readProxyCache,
  readWaveform,
  readSnapshots,
  readUnavailableAssets,
  type PreviewAnswer,
  type ProjectFileExport,
} from "../../../lib/api/snipline";
import { backendOrigin } from "../../../lib/boot-env";
import type { Body } from "../lib/body-utils";
import { normalizeAsset, normalizeRecording, type AssetRecord } from "../lib/media-records";

// Addresses the backend returns beginning with "/" point at the backend's own origin.
export function absoluteBackendUrl(url: unknown, origin = backendOrigin): string | null {
  if (typeof url !== "string" || url === "") return null;
  return url.startsWith("/") ? `${origin}${url}` : url;
}

const id = (v: unknown) => encodeURIComponent(String(v));

export type { PreviewAnswer } from "../../../lib/api/snipline";

const data = (p: Promise<{ data: unknown }>) => p.then((r) => r.data);
const done = (p: Promise<unknown>) => p.then(() => undefined);
// A job answer that is no object is reported as an empty job.
const job = (p: Promise<{ data: unknown }>): Promise<ExportJob> => data(p).then((v) => readExportJob(v) ?? {});
const assets = (v: unknown): AssetRecord[] => listOf(asRecord(v).items, normalizeAsset);
// Some backends answer a linked recording as `{asset}`.
const linkedAsset = (v: unknown): AssetRecord | null => normalizeAsset(isRecord(v) && isRecord(v.asset) ? v.asset : v);
const withProject = (projectId: unknown) => (projectId !== null && projectId !== undefined ? { project_id: projectId } : {});

export function createSniplineApi(client: ApiClient, origin = backendOrigin) {
  return {
    listProjects: ({ limit = 50, offset = 0 } = {}) => data(client.get("/snipline/projects", { params: { limit, offset } })).then(readProjectList),
    getProject: (projectId: unknown) => data(client.get(`/snipline/projects/${id(projectId)}`)).then(readProjectRecord),
    createProject: (payload: { name: string; body?: Body; duplicate_from?: unknown }) => data(client.post("/snipline/projects", payload)).then(readProjectRecord),
    updateProject: (projectId: unknown, payload: { name: string; body: Body }) => data(client.patch(`/snipline/projects/${id(projectId)}`, payload)).then(readProjectRecord),
    deleteProject: (projectId: unknown) => done(client.delete(`/snipline/projects/${id(projectId)}`)),
    deleteProjects: (ids: unknown[]) => data(client.post("/snipline/projects/batch-delete", { ids })).then(readProjectsDeleted),
    listSnapshots: (projectId: unknown) => data(client.get(`/snipline/projects/${id(projectId)}/snapshots`)).then(readSnapshots),
    restoreSnapshot: (projectId: unknown, snapshotId: unknown) =>
      data(client.post(`/snipline/projects/${id(projectId)}/snapshots/${id(snapshotId)}/restore`)).then(readProjectRecord),
    exportProjectFile: async (projectId: unknown, destination = ""): Promise<ProjectFileExport> => {
      const answer = readProjectFileExport(await data(client.post(`/snipline/projects/${id(projectId)}/project-file/export`, { destination })));
      const url = absoluteBackendUrl(answer.download_url, origin);
      return url === null ? answer : { ...answer, download_url: url };
    },
    importProjectFile: (file: Blob) => {
      const form = new FormData();
      form.append("file", file);
      return data(client.post("/snipline/projects/project-file/import", form)).then(readProjectFileImport);
    },
    listAssets: ({ projectId = null, limit = 500, offset = 0 }: { projectId?: unknown; limit?: number; offset?: number } = {}) =>
      data(client.get("/snipline/assets", { params: { limit, offset, ...withProject(projectId) } })).then(assets),
    validateAssets: (body: Body) => data(client.post("/snipline/assets/validate", { body })).then(readUnavailableAssets),
    uploadGeneratedAsset: ({
      file,
      projectId = null,
      clientDurationSec = null,
      signal,
      onUploadProgress,
    }: {
      file: Blob;
      projectId?: unknown;
      clientDurationSec?: number | null;
      signal?: AbortSignal;
      onUploadProgress?: (e: AxiosProgressEvent) => void;
    }) => {
      const form = new FormData();
      form.append("file", file);
      const params: Record<string, unknown> = { ...withProject(projectId) };
      if (clientDurationSec !== null && clientDurationSec !== undefined && Number.isFinite(clientDurationSec)) params.client_duration_sec = clientDurationSec.toFixed(3);
      return done(client.post("/snipline/assets/generated", form, { params, signal, onUploadProgress }));
    },
    // The linked assets and the files refused with their reasons; a single refused file, or a call
    // refused as a whole (no such project), rejects with the backend's reason.
    linkAssets: ({ paths, projectId = null }: { paths: string[]; projectId?: unknown }) =>
      data(client.post("/snipline/assets/link", { paths, project_id: projectId })).then((v) => ({ items: assets(v), failed: readLinkRefusals(v) })),
    linkRecordedAsset: ({ projectId = null, recordingId }: { projectId?: unknown; recordingId: unknown }) =>
      data(client.post("/snipline/assets/link-recording", { project_id: projectId, recording_id: recordingId })).then(linkedAsset),
    relinkAsset: (assetId: unknown, path: string) => data(client.post(`/snipline/assets/${id(assetId)}/relink`, { path })).then(normalizeAsset),
    deleteAsset: (assetId: unknown) => done(client.delete(`/snipline/assets/${id(assetId)}`)),
    // The bytes of an asset's source file (a picture the preview decodes itself).
    getAssetFile: (assetId: unknown, signal?: AbortSignal) =>
      client.get(`/snipline/assets/${id(assetId)}/stream`, { responseType: "arraybuffer", signal }).then((r) => new Uint8Array(r.data as ArrayBuffer)),
    // A waveform tile: `path` is the waveform path with its query (lib/waveform).
    getWaveform: (path: string) => data(client.get(path)).then(readWaveform),
    getAssetMetadata: (assetId: unknown) => data(client.get(`/snipline/assets/${id(assetId)}/metadata`)).then(readAssetMetadata),
    requestAssetPreview: async ({
      assetId,
      timeSec,
      lookAheadSec = 12,
      priority = "interactive",
      retry = false,
      signal,
    }: {
      assetId: unknown;
      timeSec: number;
      lookAheadSec?: number;
      priority?: "interactive" | "prefetch";
      retry?: boolean;
      signal?: AbortSignal;
    }): Promise<PreviewAnswer> => {
      const body = { time_sec: Math.max(0, Number(timeSec) || 0), look_ahead_sec: Math.max(0, Number(lookAheadSec) || 0), priority, retry };
      const answer = readPreviewAnswer(await data(client.post(`/snipline/assets/${id(assetId)}/preview/request`, body, { signal })));
      return { ...answer, segment_url: absoluteBackendUrl(answer.segment_url, origin) };
    },
    listPresets: ({ limit = 200 } = {}) => data(client.get("/snipline/presets", { params: { limit } })).then(readPresets),
    createPreset: (payload: { name: string; kind: string; body: JsonObject; source_project_id: unknown }) => done(client.post("/snipline/presets", payload)),
    applyPreset: (presetId: unknown, payload: { project_id: unknown; project_body: Body }) =>
      data(client.post(`/snipline/presets/${id(presetId)}/apply`, { ...payload, scope: "project" })).then(readPresetApplied),
    deletePreset: (presetId: unknown) => done(client.delete(`/snipline/presets/${id(presetId)}`)),
    startExport: (payload: { project_id: unknown; body: Body; output_path: string }) => job(client.post("/snipline/export/start", payload)),
    getExport: (exportId: unknown) => job(client.get(`/snipline/exports/${id(exportId)}`)),
    cancelExport: (exportId: unknown) => job(client.post(`/snipline/exports/${id(exportId)}/cancel`)),
    listExports: ({ projectId = null, limit = 8, offset = 0 }: { projectId?: unknown; limit?: number; offset?: number } = {}) =>
      data(client.get("/snipline/exports", { params: { limit, offset, ...withProject(projectId) } })).then((v) => listOf(asRecord(v).items, readExportJob)),
    getProxyCache: () => data(client.get("/snipline/proxy-cache")).then(readProxyCache),
    updateProxySettings: (resolution: unknown) => data(client.patch("/snipline/proxy-cache/settings", { resolution })).then(readActionAnswer),
    regenerateProxyCache: () => data(client.post("/snipline/proxy-cache/regenerate", {})).then(readActionAnswer),
    cleanupProxyCache: () => data(client.post("/snipline/proxy-cache/cleanup")).then(readActionAnswer),
    pickFiles: ({ fileType = "any", multiple = false } = {}) => data(client.post("/file-picker", { file_type: fileType, multiple })).then(readPickedFiles),
    patchRecordedClipDuration: (clipId: unknown, seconds: number) => done(client.patch(`/recorded-clips/${id(clipId)}/duration`, { duration_sec: seconds })),
    listRecordedClips: ({ limit = 500, offset = 0 } = {}) =>
      data(client.get("/recorded-clips", { params: { limit, offset } })).then((v) => listOf(asRecord(v).items, normalizeRecording)),
    checkFfmpeg: () => data(client.get("/config/ffmpeg-check")).then(readFfmpegCheck),
    detectEncoder: () => data(client.post("/config/detect-encoder")).then(readEncoderProbe),
    revealFile: (path: string) => done(client.post("/reveal-file-in-explorer", { path })),
  };
}

export type SniplineApi = ReturnType<typeof createSniplineApi>;

export const sniplineApi: SniplineApi = createSniplineApi(apiClient);

// The backend's explanation of a failed call: its detail code, else the error's code or message.
const errorDetail = (error: unknown): unknown => {
  const response = isRecord(error) ? asRecord(error.response) : {};
  return asRecord(response.data).detail;
};

export function errorDetailCode(error: unknown): string | null {
  const detail = errorDetail(error);
  if (isRecord(detail) && typeof detail.code === "string") return detail.code;
  if (typeof detail === "string" && /^[A-Z][A-Z0-9_]+$/.test(detail)) return detail;
  return null;
}

export function errorDetailText(error: unknown): string | null {
  const detail = errorDetail(error);
  if (typeof detail === "string" && detail.trim()) return detail;
  if (isRecord(detail) && typeof detail.message === "string" && detail.message) return detail.message;
  return null;
}
