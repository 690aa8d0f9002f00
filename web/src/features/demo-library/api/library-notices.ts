import { apiClient } from "../../../lib/api-client";
import { readLibraryNotices, type LibraryNotice } from "../../../lib/api/library";

export async function getLibraryNotices(): Promise<LibraryNotice[]> {
  const { data } = await apiClient.get("library/notices");
  return readLibraryNotices(data);
}

// Marks a notice as told: the backend does not give it again.
export async function dismissLibraryNotice(id: string): Promise<void> {
  await apiClient.post(`library/notices/${encodeURIComponent(id)}/dismiss`);
}
