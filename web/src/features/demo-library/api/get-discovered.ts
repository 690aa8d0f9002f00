import { apiClient } from "../../../lib/api-client";
import { readDiscoveredPage, type DiscoveredDemo } from "../../../lib/api/library";

export type { DiscoveredDemo } from "../../../lib/api/library";

export async function getDiscoveredDemos(offset: number, q: string, signal?: AbortSignal): Promise<{ items: DiscoveredDemo[]; total: number }> {
  const params: Record<string, string | number> = { limit: 10, offset };
  if (q) params.q = q;
  const { data } = await apiClient.get("demos/discovered", { params, signal });
  const page = readDiscoveredPage(data);
  return { items: page.items, total: page.total ?? 0 };
}
