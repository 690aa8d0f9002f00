import { apiClient } from "../../../lib/api-client";
import { readDemoRecord, type DemoRecordAnswer } from "../../../lib/api/analysis";

export async function getDemo(id: number | string): Promise<DemoRecordAnswer> {
  const { data } = await apiClient.get(`demos/${encodeURIComponent(String(id))}`);
  return readDemoRecord(data);
}
