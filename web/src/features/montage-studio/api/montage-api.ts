// The montage studio's backend calls, each answer read into its type.
import { apiClient } from "../../../lib/api-client";
import { readExportJob, type ExportJob } from "../../../lib/api/exports";
import {
  readClipsDeleted,
  readDraft,
  readDrafts,
  readDraftSaved,
  readExportHistory,
  readExportsDeleted,
  readMediaFps,
  readRadarCandidates,
  readRecordedClips,
  readUploadedImage,
} from "../../../lib/api/montage";
import { readConfig, readFfmpegCheck, readPickedPath } from "../../../lib/api/settings";
import type { JsonObject } from "../../../lib/api/narrow";

const id = (v: unknown) => encodeURIComponent(String(v));
const data = (p: Promise<{ data: unknown }>) => p.then((r) => r.data);
const upload = (path: string, file: Blob, name?: string) => {
  const form = new FormData();
  if (name) form.append("file", file, name);
  else form.append("file", file);
  return data(apiClient.post(path, form)).then(readUploadedImage);
};
// A job answer that is no object is reported as an empty job.
const job = (p: Promise<{ data: unknown }>): Promise<ExportJob> => data(p).then((v) => readExportJob(v) ?? {});

export const montageApi = {
  checkFfmpeg: () => data(apiClient.get("/config/ffmpeg-check")).then(readFfmpegCheck),
  getExportDir: () => data(apiClient.get("/config")).then((c) => {
    const dir = readConfig(c).montage_export_dir;
    return typeof dir === "string" ? dir : "";
  }),
  saveExportDir: (dir: string) => apiClient.put("/config", { montage_export_dir: dir }),
  purgeMissing: () => apiClient.post("/recorded-clips/purge-missing"),
  listClips: () => data(apiClient.get("/recorded-clips", { params: { limit: 500, offset: 0 } })).then(readRecordedClips),
  deleteClip: (clipId: unknown) => apiClient.delete(`/recorded-clips/${id(clipId)}`),
  deleteClips: (ids: unknown[]) => data(apiClient.post("/recorded-clips/batch-delete", { ids })).then(readClipsDeleted),
  pickFile: (fileType: "audio" | "video_or_image") => data(apiClient.post("/file-picker", { file_type: fileType })).then((v) => readPickedPath(v) ?? ""),
  mediaFps: (paths: string[]) => data(apiClient.post("/montage/media-fps", { paths })).then(readMediaFps),
  uploadAvatar: (file: Blob) => upload("/montage/avatars", file),
  radarCandidates: (ids: number[]) => data(apiClient.post("/cs-data-radar/candidates", { recorded_clip_ids: ids })).then(readRadarCandidates),
  uploadPortrait: (file: Blob, name?: string) => upload("/cs-data-radar/portraits", file, name),
  listDrafts: () => data(apiClient.get("/montage/projects", { params: { limit: 100, offset: 0 } })).then(readDrafts),
  getDraft: (draftId: unknown) => data(apiClient.get(`/montage/projects/${id(draftId)}`)).then(readDraft),
  deleteDraft: (draftId: unknown) => apiClient.delete(`/montage/projects/${id(draftId)}`),
  saveDraft: (body: JsonObject) => data(apiClient.post("/montage/projects", body)).then(readDraftSaved),
  startExport: (body: JsonObject) => job(apiClient.post("/montage/export", body)),
  getExport: (exportId: unknown) => job(apiClient.get(`/montage/exports/${id(exportId)}`)),
  cancelExport: (exportId: unknown) => job(apiClient.post(`/montage/exports/${id(exportId)}/cancel`)),
  listExports: (page: number) => data(apiClient.get("/montage/exports", { params: { limit: 15, offset: page * 15 } })).then(readExportHistory),
  renameExport: (exportId: unknown, name: string) => apiClient.patch(`/montage/exports/${id(exportId)}`, { name }),
  deleteExport: (exportId: unknown, deleteFile: boolean) => apiClient.delete(`/montage/exports/${id(exportId)}`, { params: { delete_file: deleteFile } }),
  deleteExports: (ids: unknown[], deleteFiles: boolean) => data(apiClient.post("/montage/exports/batch-delete", { ids, delete_files: deleteFiles })).then(readExportsDeleted),
  openFolder: (path: string) => apiClient.post("/open-folder", { path }),
};
