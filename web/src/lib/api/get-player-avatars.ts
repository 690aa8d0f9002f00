import { apiClient } from "../api-client";

export async function getPlayerAvatars(steamIds: string): Promise<{ avatars: Record<string, string>; enabled: boolean }> {
  const { data } = await apiClient.get("steam/player-avatars", { params: { steam_ids: steamIds } });
  const avatars = data?.avatars && typeof data.avatars === "object" ? (data.avatars as Record<string, string>) : {};
  return { avatars, enabled: data?.enabled === true };
}
