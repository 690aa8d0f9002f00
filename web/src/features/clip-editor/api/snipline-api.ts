// Every backend call of the clip editor, over the interface's one HTTP client.
import type { AxiosInstance, AxiosProgressEvent } from "axios";
import { apiClient } from "../../../lib/api-client";
import { backendOrigin } from "../../../lib/boot-env";
import type { Body } from "../lib/body-utils";

export type Rec = Record<string, any>;

// Addresses the backend returns beginning with "/" point at the backend's own origin.
export function absoluteBackendUrl(url: unknown, origin = backendOrigin): string | null {
  if (typeof url !== "string" || url === "") return null;
  return url.startsWith("/") ? `${origin}${url}` : url;
}

const id = (v: unknown) => encodeURIComponent(String(v));

export interface PreviewAnswer {
  status?: string;
  requested_segment?: number;
  segment_start_sec?: number;
  segment_end_sec?: number;
  segment_url?: string | null;
  error?: string;
  [key: string]: unknown;
}

export function createSniplineApi(client: AxiosInstance, origin = backendOrigin) {
  const data = <T = Rec>(p: Promise<{ data: T }>) => p.then((r) => r.data);
  return {
    listProjects: ({ limit = 50, offset = 0 } = {}) => data(client.get("/snipline/projects", { params: { limit, offset } })),
    getProject: (projectId: unknown) => data(client.get(`/snipline/projects/${id(projectId)}`)),
    createProject: (payload: { name: string; body?: Body; duplicate_from?: unknown }) => data(client.post("/snipline/projects", payload)),
    updateProject: (projectId: unknown, payload: { name: string; body: Body }) => data(client.patch(`/snipline/projects/${id(projectId)}`, payload)),
    deleteProject: (projectId: unknown) => data(client.delete(`/snipline/projects/${id(projectId)}`)),
    deleteProjects: (ids: unknown[]) => data(client.post("/snipline/projects/batch-delete", { ids })),
    listSnapshots: (projectId: unknown) => data(client.get(`/snipline/projects/${id(projectId)}/snapshots`)),
    restoreSnapshot: (projectId: unknown, snapshotId: unknown) =>
      data(client.post(`/snipline/projects/${id(projectId)}/snapshots/${id(snapshotId)}/restore`)),
    exportProjectFile: async (projectId: unknown, destination = "") => {
      const answer: Rec = await data(client.post(`/snipline/projects/${id(projectId)}/project-file/export`, { destination }));
      return { ...answer, download_url: absoluteBackendUrl(answer?.download_url, origin) } as Rec;
    },
    importProjectFile: (file: Blob) => {
      const form = new FormData();
      form.append("file", file);
      return data(client.post("/snipline/projects/project-file/import", form));
    },
    listAssets: ({ projectId = null, limit = 500, offset = 0 }: { projectId?: unknown; limit?: number; offset?: number } = {}) =>
      data(client.get("/snipline/assets", { params: { limit, offset, ...(projectId !== null && projectId !== undefined ? { project_id: projectId } : {}) } })),
    validateAssets: (body: Body) => data(client.post("/snipline/assets/validate", { body })),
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
      const params: Rec = {};
      if (projectId !== null && projectId !== undefined) params.project_id = projectId;
      if (clientDurationSec !== null && clientDurationSec !== undefined && Number.isFinite(clientDurationSec)) params.client_duration_sec = clientDurationSec.toFixed(3);
      return data(client.post("/snipline/assets/generated", form, { params, signal, onUploadProgress }));
    },
    linkAssets: ({ paths, projectId = null }: { paths: string[]; projectId?: unknown }) => data(client.post("/snipline/assets/link", { paths, project_id: projectId })),
    linkRecordedAsset: ({ projectId = null, recordingId }: { projectId?: unknown; recordingId: unknown }) =>
      data(client.post("/snipline/assets/link-recording", { project_id: projectId, recording_id: recordingId })),
    relinkAsset: (assetId: unknown, path: string) => data(client.post(`/snipline/assets/${id(assetId)}/relink`, { path })),
    deleteAsset: (assetId: unknown) => data(client.delete(`/snipline/assets/${id(assetId)}`)),
    getAssetMetadata: (assetId: unknown) => data(client.get(`/snipline/assets/${id(assetId)}/metadata`)),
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
      const answer: PreviewAnswer = await data(client.post(`/snipline/assets/${id(assetId)}/preview/request`, body, { signal }));
      return { ...answer, segment_url: absoluteBackendUrl(answer?.segment_url, origin) };
    },
    listPresets: ({ limit = 200 } = {}) => data(client.get("/snipline/presets", { params: { limit } })),
    createPreset: (payload: { name: string; kind: string; body: Rec; source_project_id: unknown }) => data(client.post("/snipline/presets", payload)),
    applyPreset: (presetId: unknown, payload: { project_id: unknown; project_body: Body }) =>
      data(client.post(`/snipline/presets/${id(presetId)}/apply`, { ...payload, scope: "project" })),
    deletePreset: (presetId: unknown) => data(client.delete(`/snipline/presets/${id(presetId)}`)),
    startExport: (payload: { project_id: unknown; body: Body; output_path: string }) => data(client.post("/snipline/export/start", payload)),
    getExport: (exportId: unknown) => data(client.get(`/snipline/exports/${id(exportId)}`)),
    cancelExport: (exportId: unknown) => data(client.post(`/snipline/exports/${id(exportId)}/cancel`)),
    listExports: ({ projectId = null, limit = 8, offset = 0 }: { projectId?: unknown; limit?: number; offset?: number } = {}) =>
      data(client.get("/snipline/exports", { params: { limit, offset, ...(projectId !== null && projectId !== undefined ? { project_id: projectId } : {}) } })),
    getProxyCache: () => data(client.get("/snipline/proxy-cache")),
    updateProxySettings: (resolution: unknown) => data(client.patch("/snipline/proxy-cache/settings", { resolution })),
    regenerateProxyCache: () => data(client.post("/snipline/proxy-cache/regenerate", {})),
    cleanupProxyCache: () => data(client.post("/snipline/proxy-cache/cleanup")),
    pickFiles: ({ fileType = "any", multiple = false } = {}) => data(client.post("/file-picker", { file_type: fileType, multiple })),
    patchRecordedClipDuration: (clipId: unknown, seconds: number) => data(client.patch(`/recorded-clips/${id(clipId)}/duration`, { duration_sec: seconds })),
    listRecordedClips: ({ limit = 500, offset = 0 } = {}) => data(client.get("/recorded-clips", { params: { limit, offset } })),
    checkFfmpeg: () => data(client.get("/config/ffmpeg-check")),
    detectEncoder: () => data(client.post("/config/detect-encoder")),
    revealFile: (path: string) => data(client.post("/reveal-file-in-explorer", { path })),
  };
}

export type SniplineApi = ReturnType<typeof createSniplineApi>;

export const sniplineApi: SniplineApi = createSniplineApi(apiClient);

// The backend's explanation of a failed call: its detail code, else the error's code or message.
export function errorDetailCode(error: unknown): string | null {
  const e = error as Rec | null;
  const detail = e?.response?.data?.detail;
  if (detail && typeof detail === "object" && !Array.isArray(detail) && typeof detail.code === "string") return detail.code;
  if (typeof detail === "string" && /^[A-Z][A-Z0-9_]+$/.test(detail)) return detail;
  return null;
}

export function errorDetailText(error: unknown): string | null {
  const e = error as Rec | null;
  const detail = e?.response?.data?.detail;
  if (typeof detail === "string" && detail.trim()) return detail;
  if (detail && typeof detail === "object" && typeof detail.message === "string" && detail.message) return detail.message;
  return null;
}
