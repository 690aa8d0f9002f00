import { apiClient } from "../../../lib/api-client";
import { readRemark } from "../../../lib/api/library";

const remarkPath = (id: number | string) => `demos/${encodeURIComponent(String(id))}/remark`;

export async function getRemark(id: number | string, signal?: AbortSignal): Promise<string> {
  const { data } = await apiClient.get(remarkPath(id), { signal });
  return readRemark(data);
}

export async function updateRemark(id: number | string, remark: string): Promise<void> {
  await apiClient.patch(remarkPath(id), { remark });
}
