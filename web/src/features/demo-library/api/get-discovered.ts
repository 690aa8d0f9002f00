import { apiClient } from "../../../lib/api-client";

export interface DiscoveredDemo {
  id: number;
  filename?: string;
  path?: string;
  source?: string;
  file_size?: number;
  added_at?: string;
}

export async function getDiscoveredDemos(offset: number, q: string, signal?: AbortSignal): Promise<{ items: DiscoveredDemo[]; total: number }> {
  const params: Record<string, string | number> = { limit: 10, offset };
  if (q) params.q = q;
  const { data } = await apiClient.get("demos/discovered", { params, signal });
  return { items: Array.isArray(data?.items) ? data.items : [], total: Number(data?.total) || 0 };
}
