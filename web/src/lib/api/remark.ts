// A demo's remark, read and written by the library page and the analysis workspace.
import { apiClient } from "../api-client";
import { readRemark } from "./library";

const remarkPath = (id: number | string) => `demos/${encodeURIComponent(String(id))}/remark`;

export async function getRemark(id: number | string, signal?: AbortSignal): Promise<string> {
  const { data } = await apiClient.get(remarkPath(id), { signal });
  return readRemark(data);
}

export async function updateRemark(id: number | string, remark: string): Promise<void> {
  await apiClient.patch(remarkPath(id), { remark });
}
