import { apiClient } from "../../../lib/api-client";

export interface ScanResult {
  scanned: number;
  discovered_count: number;
}

export async function scanDemos(): Promise<ScanResult> {
  const { data } = await apiClient.post("demos/scan");
  return data as ScanResult;
}
