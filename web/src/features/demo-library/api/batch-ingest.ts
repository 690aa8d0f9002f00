import { apiClient } from "../../../lib/api-client";
import { readIngestAnswer, type IngestAnswer } from "../../../lib/api/library";

export type { IngestFailure } from "../../../lib/api/library";

export async function batchIngest(demoIds: number[]): Promise<IngestAnswer> {
  const { data } = await apiClient.post("demos/batch-ingest", { demo_ids: demoIds });
  return readIngestAnswer(data);
}
