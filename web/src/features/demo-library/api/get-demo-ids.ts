import { apiClient } from "../../../lib/api-client";
import { readDemoIds } from "../../../lib/api/library";

export async function getDemoIds(params: Record<string, string | number>): Promise<number[]> {
  const { data } = await apiClient.get("demos/ids", { params });
  return readDemoIds(data);
}
