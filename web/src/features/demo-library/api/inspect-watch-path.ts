import { apiClient } from "../../../lib/api-client";
import { readWatchPathInspection, type WatchPathInspection } from "../../../lib/api/library";

export type { WatchPathInspection } from "../../../lib/api/library";

export async function inspectWatchPath(path: string, maxDepth: number): Promise<WatchPathInspection> {
  const { data } = await apiClient.post("demos/watch-path/inspect", { path, max_depth: maxDepth });
  return readWatchPathInspection(data);
}
