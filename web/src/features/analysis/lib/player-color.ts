// Colour of a player: the in-game colour when the record has one, else the team colour.
const COLORS = ["blue", "green", "yellow", "orange", "purple"] as const;

export interface PlayerColorStyle {
  color: string;
  background: string;
  source: "demo" | "team";
}

export function playerColorName(record: Record<string, unknown> | null | undefined): string | null {
  const raw = record?.player_color ?? record?.playerColor;
  if (typeof raw === "number" && Number.isInteger(raw) && raw >= 0 && raw <= 4) return COLORS[raw];
  const text = typeof raw === "string" ? raw.trim().toLowerCase() : "";
  return (COLORS as readonly string[]).includes(text) ? text : null;
}

export function playerColorStyle(record: Record<string, unknown> | null | undefined, teamFallback = "blue"): PlayerColorStyle {
  const c = playerColorName(record);
  if (c) return { color: `var(--cs2-player-${c})`, background: `var(--cs2-player-${c}-soft)`, source: "demo" };
  const r = teamFallback === "amber" ? "amber" : "blue";
  return { color: `var(--cs2-team-${r})`, background: `var(--cs2-team-${r}-soft)`, source: "team" };
}
