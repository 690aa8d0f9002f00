import { apiClient } from "../../../lib/api-client";
import { readLibraryPage, type LibraryItem } from "../../../lib/api/library";
import type { Page } from "../../../lib/api/narrow";

export async function getDemosCompact(params: Record<string, string | number>): Promise<Page<LibraryItem>> {
  const { data } = await apiClient.get("demos/compact", { params });
  return readLibraryPage(data);
}
