// Test-only: a normalised workspace of a match given by its round winners, for the overview's
// unit tests.
import { normalizeWorkspace } from "./normalize-workspace";

export const FIXTURE_PLAYERS = [
  { name: "Nova", team_key: "a" },
  { name: "Quill", team_key: "a" },
  { name: "Rook", team_key: "b" },
  { name: "Vex", team_key: "b" },
];

// Rounds with winners "a"/"b"; team A plays T until `half`, CT after.
export function matchWorkspace(winners: string, half = 13, extra: (i: number) => Record<string, unknown> = () => ({})) {
  const rounds = [...winners].map((w, i) => ({
    round_number: i + 1,
    start_tick: 1000 * (i + 1),
    freeze_end_tick: 1000 * (i + 1) + 100,
    round_end_tick: 1000 * (i + 1) + 800,
    winner_team_key: w,
    team_a_side: i + 1 < half ? "T" : "CT",
    team_b_side: i + 1 < half ? "CT" : "T",
    ...extra(i),
  }));
  return normalizeWorkspace({ version: 3, team_a_name: "Alpha", team_b_name: "Bravo", players: FIXTURE_PLAYERS, rounds });
}
