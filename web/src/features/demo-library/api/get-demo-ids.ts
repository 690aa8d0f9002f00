import { apiClient } from "../../../lib/api-client";

export async function getDemoIds(params: Record<string, string | number>): Promise<number[]> {
  const { data } = await apiClient.get("demos/ids", { params });
  return Array.isArray(data?.ids) ? data.ids : [];
}
