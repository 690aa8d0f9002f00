import { apiClient } from "../../../lib/api-client";

export async function getDemo(id: number | string): Promise<Record<string, unknown>> {
  const { data } = await apiClient.get(`demos/${encodeURIComponent(String(id))}`);
  return (data ?? {}) as Record<string, unknown>;
}
