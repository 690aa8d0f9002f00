// Teams of the current demo's roster and the workspace view of the current demo.
import type { RosterEntry } from "../../../lib/workspace-types";
import { normalizeWorkspace, type NormalizedWorkspace } from "../overview/normalize-workspace";
import type { JsonObject } from "../../../lib/api/narrow";

const asRec = (e: RosterEntry): JsonObject => (typeof e === "string" ? { name: e } : e);

export function splitRoster(roster: RosterEntry[]): { a: JsonObject[]; b: JsonObject[] } {
  const list = roster.map(asRec);
  const teamOf = (p: JsonObject) => Number(p.team_number ?? p.team_num ?? p.team);
  if (list.some((p) => teamOf(p) === 2 || teamOf(p) === 3)) return { a: list.filter((p) => teamOf(p) === 2), b: list.filter((p) => teamOf(p) === 3) };
  const half = Math.ceil(list.length / 2);
  return { a: list.slice(0, half), b: list.slice(half) };
}

// `fallback` names a team that has no name of its own, in the interface's language.
export function teamNames(roster: RosterEntry[], meta: JsonObject | null | undefined, fallback = { a: "Team A", b: "Team B" }): { a: string; b: string } {
  const { a, b } = splitRoster(roster);
  const firstName = (list: JsonObject[]) => list.map((p) => (typeof p.team_name === "string" ? p.team_name.trim() : "")).find(Boolean);
  return {
    a: String(meta?.team_a_name || firstName(a) || fallback.a),
    b: String(meta?.team_b_name || firstName(b) || fallback.b),
  };
}

export function workspaceOf(analysisWorkspace: unknown, roster: RosterEntry[], meta: JsonObject | null | undefined, fallback?: { a: string; b: string }): NormalizedWorkspace {
  const names = teamNames(roster, meta, fallback);
  return normalizeWorkspace(analysisWorkspace, { players: roster, meta: meta ?? null, teamAName: names.a, teamBName: names.b });
}

export function roundCount(ws: NormalizedWorkspace, meta: JsonObject | null | undefined): number {
  const fromSummary = Number(ws.summary?.total_rounds);
  if (Number.isFinite(fromSummary) && fromSummary > 0) return fromSummary;
  if (ws.rounds.length) return ws.rounds.length;
  const m = Number(meta?.total_rounds);
  return Number.isFinite(m) ? m : 0;
}

export function mapLabel(mapName: unknown): string {
  const text = typeof mapName === "string" ? mapName.trim() : "";
  if (!text) return "";
  const bare = text.replace(/^de_/i, "");
  return bare.charAt(0).toUpperCase() + bare.slice(1);
}
