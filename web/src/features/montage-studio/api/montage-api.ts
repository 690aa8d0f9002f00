// The montage studio's backend calls.
import { apiClient } from "../../../lib/api-client";

type Rec = Record<string, any>;
const id = (v: unknown) => encodeURIComponent(String(v));
const data = <T = Rec>(p: Promise<{ data: T }>) => p.then((r) => r.data);
const upload = (path: string, file: Blob, name?: string) => {
  const form = new FormData();
  if (name) form.append("file", file, name);
  else form.append("file", file);
  return data(apiClient.post(path, form));
};

export const montageApi = {
  checkFfmpeg: () => data(apiClient.get("/config/ffmpeg-check")),
  getConfig: () => data(apiClient.get("/config")),
  saveExportDir: (dir: string) => data(apiClient.put("/config", { montage_export_dir: dir })),
  purgeMissing: () => data(apiClient.post("/recorded-clips/purge-missing")),
  listClips: () => data(apiClient.get("/recorded-clips", { params: { limit: 500, offset: 0 } })),
  deleteClip: (clipId: unknown) => data(apiClient.delete(`/recorded-clips/${id(clipId)}`)),
  deleteClips: (ids: unknown[]) => data(apiClient.post("/recorded-clips/batch-delete", { ids })),
  pickFile: (fileType: "audio" | "video_or_image") => data(apiClient.post("/file-picker", { file_type: fileType })),
  mediaFps: (paths: string[]) => data(apiClient.post("/montage/media-fps", { paths })),
  uploadAvatar: (file: Blob) => upload("/montage/avatars", file),
  radarCandidates: (ids: number[]) => data(apiClient.post("/cs-data-radar/candidates", { recorded_clip_ids: ids })),
  uploadPortrait: (file: Blob, name?: string) => upload("/cs-data-radar/portraits", file, name),
  listDrafts: () => data(apiClient.get("/montage/projects", { params: { limit: 100, offset: 0 } })),
  getDraft: (draftId: unknown) => data(apiClient.get(`/montage/projects/${id(draftId)}`)),
  deleteDraft: (draftId: unknown) => data(apiClient.delete(`/montage/projects/${id(draftId)}`)),
  saveDraft: (body: Rec) => data(apiClient.post("/montage/projects", body)),
  startExport: (body: Rec) => data(apiClient.post("/montage/export", body)),
  getExport: (exportId: unknown) => data(apiClient.get(`/montage/exports/${id(exportId)}`)),
  cancelExport: (exportId: unknown) => data(apiClient.post(`/montage/exports/${id(exportId)}/cancel`)),
  listExports: (page: number) => data(apiClient.get("/montage/exports", { params: { limit: 15, offset: page * 15 } })),
  renameExport: (exportId: unknown, name: string) => data(apiClient.patch(`/montage/exports/${id(exportId)}`, { name })),
  deleteExport: (exportId: unknown, deleteFile: boolean) => data(apiClient.delete(`/montage/exports/${id(exportId)}`, { params: { delete_file: deleteFile } })),
  deleteExports: (ids: unknown[], deleteFiles: boolean) => data(apiClient.post("/montage/exports/batch-delete", { ids, delete_files: deleteFiles })),
  openFolder: (path: string) => data(apiClient.post("/open-folder", { path })),
};
