// Avatar image addresses of up to ten players, by SteamID64.
import { useEffect, useRef, useState } from "react";
import { getPlayerAvatars } from "../lib/api/players";

const STEAM_FIELDS = ["steam_id64", "steamid64", "steam_id", "steamid"] as const;

// The distinct valid SteamID64s of the players (first ten), joined by ",".
export function avatarSteamIds(players: unknown[] | null | undefined): string {
  const ids: string[] = [];
  for (const p of players ?? []) {
    if (!p || typeof p !== "object") continue;
    for (const field of STEAM_FIELDS) {
      const v = (p as Record<string, unknown>)[field];
      const text = typeof v === "number" ? String(v) : typeof v === "string" ? v.trim() : "";
      if (/^\d{15,20}$/.test(text)) {
        if (!ids.includes(text)) ids.push(text);
        break;
      }
    }
    if (ids.length === 10) break;
  }
  return ids.join(",");
}

export interface PlayerAvatars {
  avatars: Record<string, string>;
  onlineAssetsEnabled: boolean;
}

const NONE: PlayerAvatars = { avatars: {}, onlineAssetsEnabled: false };

export function useSteamPlayerAvatars(players: unknown[] | null | undefined): PlayerAvatars {
  const ids = avatarSteamIds(players);
  const [result, setResult] = useState<PlayerAvatars>(NONE);
  const latest = useRef(ids);
  latest.current = ids;
  useEffect(() => {
    if (!ids) {
      setResult(NONE);
      return;
    }
    getPlayerAvatars(ids).then(
      (answer) => latest.current === ids && setResult({ avatars: answer.avatars, onlineAssetsEnabled: answer.enabled }),
      () => latest.current === ids && setResult(NONE),
    );
  }, [ids]);
  return result;
}
