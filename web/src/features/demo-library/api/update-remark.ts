import { apiClient } from "../../../lib/api-client";

export async function updateRemark(id: number, remark: string): Promise<void> {
  await apiClient.patch(`demos/${encodeURIComponent(String(id))}/remark`, { remark });
}
