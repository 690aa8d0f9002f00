import { apiClient } from "../../../lib/api-client";

export async function getDemoPlayers(id: number): Promise<{ players?: unknown[]; match_meta?: Record<string, unknown> | null }> {
  const { data } = await apiClient.get(`demos/${encodeURIComponent(String(id))}/players`);
  return data ?? {};
}
