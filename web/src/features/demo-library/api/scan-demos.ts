import { apiClient } from "../../../lib/api-client";
import { readScanResult, type ScanResult } from "../../../lib/api/library";

export type { ScanResult } from "../../../lib/api/library";

export async function scanDemos(): Promise<ScanResult> {
  const { data } = await apiClient.post("demos/scan");
  return readScanResult(data);
}
