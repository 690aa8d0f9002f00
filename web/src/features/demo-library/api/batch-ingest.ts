import { apiClient } from "../../../lib/api-client";

export interface IngestFailure {
  demo_id: number;
  filename?: string;
  error?: string;
}

export async function batchIngest(demoIds: number[]): Promise<{ ingested?: number; failed: IngestFailure[] }> {
  const { data } = await apiClient.post("demos/batch-ingest", { demo_ids: demoIds });
  return { ingested: data?.ingested, failed: Array.isArray(data?.failed) ? data.failed : [] };
}
