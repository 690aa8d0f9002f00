import { apiClient } from "../../../lib/api-client";
import type { AnalysisDemo, FailureRecord } from "../../../lib/workspace-types";

export interface UploadAnswer {
  uploads: AnalysisDemo[];
  failed: FailureRecord[];
}

const asAnswer = (data: unknown): UploadAnswer => {
  const d = (data ?? {}) as { uploads?: unknown; failed?: unknown };
  return { uploads: Array.isArray(d.uploads) ? (d.uploads as AnalysisDemo[]) : [], failed: Array.isArray(d.failed) ? (d.failed as FailureRecord[]) : [] };
};

export async function openLocalDemos(paths: string[]): Promise<UploadAnswer> {
  const { data } = await apiClient.post("demo/open-local", { paths });
  return asAnswer(data);
}

export async function uploadDemos(files: File[]): Promise<UploadAnswer> {
  const form = new FormData();
  for (const file of files) form.append("files", file, file.name);
  form.append("source_paths_json", JSON.stringify(files.map(() => "")));
  const { data } = await apiClient.post("demo/upload-multiple", form);
  return asAnswer(data);
}
