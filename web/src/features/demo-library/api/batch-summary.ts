import { apiClient } from "../../../lib/api-client";
import { readBatchSummary, type BatchSummary } from "../../../lib/api/library";

export async function batchSummary(ids: number[]): Promise<BatchSummary> {
  const { data } = await apiClient.post("demos/batch-summary", { ids, summary_only: true });
  return readBatchSummary(data);
}
