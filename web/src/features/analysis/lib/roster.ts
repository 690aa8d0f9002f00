// Player keys and names of roster entries.
import type { RosterEntry } from "../../../lib/workspace-types";

const STEAM_FIELDS = ["steam_id64", "steamid64", "steam_id", "steamid"] as const;
const NAME_FIELDS = ["display_name", "name", "player_name"] as const;

function text(value: unknown): string {
  return typeof value === "string" ? value.trim() : typeof value === "number" ? String(value) : "";
}

export function steamIdOf(entry: Record<string, unknown>): string {
  for (const field of STEAM_FIELDS) {
    const v = text(entry[field]);
    if (/^\d{15,20}$/.test(v)) return v;
  }
  return "";
}

export function displayNameOf(entry: RosterEntry): string {
  if (typeof entry === "string") return entry.trim();
  if (!entry || typeof entry !== "object") return "";
  for (const field of NAME_FIELDS) {
    const v = text(entry[field]);
    if (v) return v;
  }
  return "";
}

export function playerKeyOf(entry: RosterEntry): string {
  if (typeof entry === "string") return entry.trim();
  if (!entry || typeof entry !== "object") return "";
  const key = text(entry.player_key);
  if (key) return key;
  const steam = steamIdOf(entry);
  if (steam) return `steamid:${steam}`;
  const userId = text(entry.user_id);
  if (userId) return `userid:${userId}`;
  return displayNameOf(entry);
}

export function shortIdOf(entry: RosterEntry): string {
  if (typeof entry !== "string" && entry && typeof entry === "object") {
    const steam = steamIdOf(entry);
    if (steam) return steam.slice(-8);
  }
  const key = playerKeyOf(entry);
  return key.startsWith("userid:") ? key.slice("userid:".length) : "";
}

export function rosterPlayers(players: RosterEntry[] | undefined | null): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const entry of players ?? []) {
    const key = playerKeyOf(entry);
    if (!key || seen.has(key.toLowerCase())) continue;
    seen.add(key.toLowerCase());
    out.push(key);
  }
  return out;
}
