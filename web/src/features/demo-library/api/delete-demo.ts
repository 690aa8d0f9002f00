import { apiClient } from "../../../lib/api-client";

export async function deleteDemo(id: number): Promise<void> {
  await apiClient.delete(`demos/${encodeURIComponent(String(id))}`);
}
