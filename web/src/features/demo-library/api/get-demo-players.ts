import { apiClient } from "../../../lib/api-client";
import { readDemoPlayers, type DemoPlayersAnswer } from "../../../lib/api/library";

export async function getDemoPlayers(id: number): Promise<DemoPlayersAnswer> {
  const { data } = await apiClient.get(`demos/${encodeURIComponent(String(id))}/players`);
  return readDemoPlayers(data);
}
