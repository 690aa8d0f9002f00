import { apiClient } from "../../../lib/api-client";

export interface WatchPathInspection {
  valid: boolean;
  path?: string;
  demo_count?: number;
  zip_count?: number;
  error?: string;
}

export async function inspectWatchPath(path: string, maxDepth: number): Promise<WatchPathInspection> {
  const { data } = await apiClient.post("demos/watch-path/inspect", { path, max_depth: maxDepth });
  return data as WatchPathInspection;
}
