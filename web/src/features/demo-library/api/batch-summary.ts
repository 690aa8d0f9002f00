import { apiClient } from "../../../lib/api-client";
import type { FailureRecord } from "../../../lib/workspace-types";
import type { LibraryItem } from "../types";

export async function batchSummary(ids: number[]): Promise<{ items: LibraryItem[]; failed: FailureRecord[] }> {
  const { data } = await apiClient.post("demos/batch-summary", { ids, summary_only: true });
  return { items: Array.isArray(data?.items) ? data.items : [], failed: Array.isArray(data?.failed) ? data.failed : [] };
}
