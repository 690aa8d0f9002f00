import { apiClient } from "../../../lib/api-client";
import { readUploadAnswer, type UploadAnswer } from "../../../lib/api/analysis";

export type { UploadAnswer } from "../../../lib/api/analysis";

export async function openLocalDemos(paths: string[]): Promise<UploadAnswer> {
  const { data } = await apiClient.post("demo/open-local", { paths });
  return readUploadAnswer(data);
}

export async function uploadDemos(files: File[]): Promise<UploadAnswer> {
  const form = new FormData();
  for (const file of files) form.append("files", file, file.name);
  form.append("source_paths_json", JSON.stringify(files.map(() => "")));
  const { data } = await apiClient.post("demo/upload-multiple", form);
  return readUploadAnswer(data);
}
