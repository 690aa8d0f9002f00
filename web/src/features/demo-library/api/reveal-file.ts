import { apiClient } from "../../../lib/api-client";

export async function revealFileInExplorer(path: string): Promise<void> {
  await apiClient.post("reveal-file-in-explorer", { path });
}
