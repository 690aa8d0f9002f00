import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { buildMatchOverview } from "./match-overview";
import { FIXTURE_PLAYERS, matchWorkspace } from "./match-fixture";
import { normalizeWorkspace } from "./normalize-workspace";

const t = (k: string, p?: Record<string, unknown>) => translate("zh", k, p);
const players = FIXTURE_PLAYERS;
const match = matchWorkspace;

describe("match overview", () => {
  it.each([
    ["13:11 in regulation", "a".repeat(13) + "b".repeat(11), "completed"],
    ["12:11", "a".repeat(12) + "b".repeat(11), "incomplete"],
    ["15:13 with overtime", "a".repeat(12) + "b".repeat(12) + "aaab", "incomplete"],
    ["16:14 with overtime", "a".repeat(12) + "b".repeat(12) + "aaaabb", "completed"],
    ["a tie", "ab", "tied"],
    ["no rounds", "", "empty"],
  ])("%s is %s", (_, winners, state) => {
    const ws = match(winners);
    expect(buildMatchOverview(ws, t).match.state).toBe(state);
  });

  it("finds halftime from the side change and the regulation end from it", () => {
    const o = buildMatchOverview(match("a".repeat(13) + "b".repeat(11)), t);
    expect([o.phaseMeta.halftime, o.phaseMeta.regulationEnd]).toEqual([13, 24]);
    expect(o.trend.stage.first).toEqual({ a: 12, b: 0 });
  });

  it("counts a round for team A from the winning side when the winner key is missing", () => {
    const ws = normalizeWorkspace({ version: 3, players, rounds: [{ round_number: 1, winner_side: 3, team_a_side: "CT", team_b_side: "T" }] });
    expect(ws.rounds[0]).toMatchObject({ winner_team_key: "a", team_a_score_after: 1, team_b_score_after: 0 });
  });

  it("converts a pistol win followed by three wins into a post-win streak of 3 and a hidden rate", () => {
    const o = buildMatchOverview(match("aaaab", 13, (i) => (i === 0 ? { team_a_economy: "pistol", team_b_economy: "pistol" } : {})), t);
    expect(o.economy.pistol.a).toMatchObject({ wins: 1, streaks: [3], conversionWins: 1, conversionTotal: 1, rate: null });
  });

  it.each([
    [3000, 6000, false],
    [3000, 8500, true],
  ])("equipment %i against %i is an upset: %s", (winner, loser, upset) => {
    const o = buildMatchOverview(match("ab", 13, (i) => (i === 0 ? { team_a_equipment_value: winner, team_b_equipment_value: loser, team_a_economy: "eco" } : {})), t);
    expect(o.economy.upsets.length > 0).toBe(upset);
  });

  it("keeps the clutch, pistol and turn of one round and lets a second pistol lose only its pistol type", () => {
    // 5:5, then B to 5:8 (A's largest deficit, first reached in round 13), then A wins out
    const winners = "ababababab" + "bbb" + "aaaaaaaa";
    const ws = match(winners, 30, (i) => {
      if (i === 0) return { team_a_economy: "pistol", team_b_economy: "pistol" };
      if (i === 13) return { team_a_economy: "pistol", special_events: [{ type: "clutch", player: "Nova", team_key: "a", opponents: 3, won: true }] };
      return {};
    });
    const o = buildMatchOverview(ws, t);
    expect(o.trend.turningRound).toBe(14);
    const r14 = o.keyRounds.find((k) => k.round === 14)!;
    expect(r14.types).toEqual(expect.arrayContaining(["pistol", "clutch", "lead_change"]));
    expect(o.keyRounds.filter((k) => k.types.includes("pistol")).map((k) => k.round)).toEqual([14]);
    expect(o.keyRounds.at(-1)).toMatchObject({ round: 21, final: true, score: 100 });
    expect(o.keyRounds.length).toBeLessThanOrEqual(5);
  });

  it("opens a round with a bot's kill for the victim's opponents, but not with a fall or a suicide", () => {
    const kill = (actor: string, kind: string, target: string) => ({ type: "kill", tick: 1200, actor, actor_kind: kind, target, target_kind: "player" });
    const firsts = [
      [kill("", "world", "Nova"), kill("", "bot", "Nova")],   // the fall opens nothing; the bot's kill opens for B
      [kill("", "self", "Rook"), kill("Nova", "player", "Rook")],
      [kill("", "bot", "Rook")],
    ];
    const o = buildMatchOverview(match("bab", 13, (i) => ({ events: firsts[i] })), t);
    expect([o.opening.teams.a.firstKills, o.opening.teams.b.firstKills]).toEqual([2, 1]);
    expect([o.opening.teams.b.fiveVFourWins, o.opening.teams.a.fourVFiveTotal]).toEqual([1, 1]);
  });

  it("describes a key round without a winner as such", () => {
    const ws = match("ab", 13, (i) => (i === 0 ? { winner_team_key: null, team_b_economy: "pistol" } : {}));
    const en = (k: string, p?: Record<string, unknown>) => translate("en", k, p);
    const described = buildMatchOverview(ws, en).keyRounds.map((k) => k.description);
    expect(described).toContain("Round 1: no winner");
    expect(described.join(" ")).not.toContain("Round winner");
  });

  it("rebuilds a multi-kill headline from the kill events of the round", () => {
    const kill = (actor: string, target: string) => ({ type: "kill", actor, target, tick: 1 });
    const ws = normalizeWorkspace({
      version: 3,
      team_a_name: "Alpha",
      team_b_name: "Bravo",
      players,
      rounds: [
        { round_number: 1, winner_team_key: "b", headline: "Nova 三杀帮助 A 队 拿下回合", events: [kill("Nova", "Rook"), kill("Nova", "Vex"), kill("Nova", "Rook")] },
        { round_number: 2, winner_team_key: "a", headline: "Nova 双杀帮助 本回合胜方 拿下回合", events: [kill("Nova", "Rook"), kill("World", "Vex")] },
        { round_number: 3, winner_team_key: "a", headline: "Rook 四杀帮助 B 队 拿下回合", site: "B" },
      ],
    });
    expect(ws.rounds.map((r) => r.headline)).toEqual([
      "Nova 三杀未能赢下回合，Bravo 获胜",
      "Alpha 在 B 区下包后赢下回合".replace(" 在 B 区下包后赢下回合", " 赢下第 2 回合"),
      "Rook 四杀未能赢下回合，Alpha 获胜",
    ]);
  });

  it("tells a comeback story and tags it", () => {
    const o = buildMatchOverview(match("bbbbbaaaaaaaaaaaaabbbbb", 13), t);
    expect(o.trend.winnerDeficit).toBe(5);
    expect(o.trend.turningRound).toBe(6);
    expect(o.mainline.text).toBe(t("analysis.story.comeback", { winner: "Alpha", deficit: 5, round: 6, a: 13, b: 10 }));
    expect(o.mainline.tags.map((x) => x.key)).toContain("reverse");
  });
});
