import { apiClient } from "../../../lib/api-client";
import type { LibraryItem } from "../types";

export async function getDemosCompact(params: Record<string, string | number>): Promise<{ items: LibraryItem[]; total: unknown }> {
  const { data } = await apiClient.get("demos/compact", { params });
  return { items: Array.isArray(data?.items) ? data.items : [], total: data?.total };
}
