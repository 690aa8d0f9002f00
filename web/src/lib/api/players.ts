// The players' avatar images (`steam/player-avatars`): SteamID64 → image address, and whether
// online assets may be shown at all.
import { apiClient } from "../api-client";
import { asRecord, mapOf, optText } from "./narrow";

export interface PlayerAvatarsAnswer {
  avatars: Record<string, string>;
  enabled: boolean;
}

export function readPlayerAvatars(v: unknown): PlayerAvatarsAnswer {
  const o = asRecord(v);
  return { avatars: mapOf(o.avatars, optText), enabled: o.enabled === true };
}

export async function getPlayerAvatars(steamIds: string): Promise<PlayerAvatarsAnswer> {
  const { data } = await apiClient.get("steam/player-avatars", { params: { steam_ids: steamIds } });
  return readPlayerAvatars(data);
}
