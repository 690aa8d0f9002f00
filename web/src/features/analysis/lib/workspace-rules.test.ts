import { describe, expect, it } from "vitest";
import type { AnalysisDemo } from "../../../lib/workspace-types";
import { ANALYSIS_ALGORITHM_VERSION, cacheCovers } from "./cache-validity";
import { clampTotalRounds, normalizeFreezeFilter } from "./freeze-to-death";
import { playerKeyOf, rosterPlayers, shortIdOf } from "./roster";
import { freezeChoiceOfRecord, mergeAnalysisAnswer, parsedEntryFromRecord, selectedPlayersOfRecord } from "./workspace-build";

const STEAM = "76561198000000001";

describe("freeze-to-death filter", () => {
  it.each([
    ["null means every round", null, 30, Array.from({ length: 30 }, (_, i) => i + 1)],
    ["mixed list", [3, "3", 70, -1], 24, [3]],
    ["duplicates and order", [5, 2, 5, 2.5], 24, [2, 5]],
    ["empty list", [], 24, []],
    ["not a list", "1,2", 24, []],
  ])("%s", (_name, filter, total, expected) => {
    expect(normalizeFreezeFilter(filter, total)).toEqual(expected);
  });

  it.each([
    [undefined, 24],
    [null, 24],
    [0, 1],
    [99, 64],
    [30, 30],
  ])("total rounds %s clamp to %i", (given, expected) => {
    expect(clampTotalRounds(given)).toBe(expected);
  });
});

describe("player keys", () => {
  it.each([
    ["text", "  Nova ", "Nova"],
    ["player key", { player_key: "k1", steamid64: STEAM }, "k1"],
    ["steam id", { steam_id64: STEAM, name: "Nova" }, `steamid:${STEAM}`],
    ["too short a steam id", { steamid: "1234", user_id: 7 }, "userid:7"],
    ["name only", { player_name: " Quill " }, "Quill"],
  ])("%s", (_name, entry, key) => {
    expect(playerKeyOf(entry as never)).toBe(key);
  });

  it("lists distinct roster keys ignoring case and gives short ids", () => {
    expect(rosterPlayers(["Nova", "nova", { name: "" }, { name: "Quill" }])).toEqual(["Nova", "Quill"]);
    expect(shortIdOf({ steamid64: STEAM })).toBe("00000001");
    expect(shortIdOf({ user_id: 12 })).toBe("12");
  });
});

const workspace = (version: string, rounds = 2) => ({ version: 1, algorithm_version: version, rounds: Array.from({ length: rounds }, () => ({})) });
const demo = (overrides: Partial<AnalysisDemo>): AnalysisDemo => ({ filename: "a.dem", players: [{ name: "Nova" }, { name: "Quill" }], ...overrides });

describe("cache validity", () => {
  it.each([
    ["current index with every player", demo({ analysis_index: { algorithm_version: ANALYSIS_ALGORITHM_VERSION, players: ["nova", "QUILL"] } }), true],
    ["older index", demo({ analysis_index: { algorithm_version: "old", players: ["Nova", "Quill"] } }), false],
    ["index missing a player", demo({ analysis_index: { algorithm_version: ANALYSIS_ALGORITHM_VERSION, players: ["Nova"] } }), false],
    ["current result with every player", demo({ cached_result: { players: { Nova: { clips: [] }, quill: { clips: [] } }, analysis_workspace: workspace(ANALYSIS_ALGORITHM_VERSION) } }), true],
    ["older result", demo({ cached_result: { players: { Nova: { clips: [] }, Quill: { clips: [] } }, analysis_workspace: workspace("old") } }), false],
    ["result without rounds", demo({ cached_result: { players: { Nova: { clips: [] }, Quill: { clips: [] } }, analysis_workspace: workspace(ANALYSIS_ALGORITHM_VERSION, 0) } }), false],
    ["empty roster", demo({ players: [], analysis_index: { algorithm_version: ANALYSIS_ALGORITHM_VERSION, players: [] } }), false],
  ])("%s", (_name, d, covered) => {
    expect(cacheCovers(d)).toBe(covered);
  });
});

describe("workspace from library records", () => {
  const freezeClip = { category: "compilation", compilation_kind: "freeze_to_death", freeze_to_death_round_filter: [2, 40] };
  const record = demo({
    id: 9,
    path: "C:\\a.dem",
    cached_auto_player: "Nova",
    cached_result: {
      players: { Nova: { clips: [{ clip_id: 1 }, freezeClip] }, Quill: { clips: [] } },
      match_meta: { total_rounds: 30 },
      analysis_workspace: workspace(ANALYSIS_ALGORITHM_VERSION),
      auto_target_player: "Nova",
      analyzed_target_players: ["", "Quill"],
    },
  });

  it("builds a parsed entry with client clip ids from a reusable result", () => {
    const entry = parsedEntryFromRecord(record)!;
    expect(Object.keys(entry.players)).toEqual(["Nova", "Quill"]);
    expect(entry.players.Nova.clips.every((c) => typeof c.client_clip_uid === "string")).toBe(true);
    expect(entry.players.Nova.match_meta).toEqual({ total_rounds: 30 });
    expect(entry.demo_path).toBe("C:\\a.dem");
    expect(parsedEntryFromRecord({ ...record, cached_result: { ...record.cached_result, analysis_workspace: workspace("old") } })).toBeNull();
  });

  it("chooses target players and the freeze-to-death rounds", () => {
    expect(selectedPlayersOfRecord(record)).toEqual(["Quill"]);
    expect(selectedPlayersOfRecord({ ...record, analyzed_targets: ["Nova"] })).toEqual(["Nova"]);
    expect(freezeChoiceOfRecord(record)).toEqual({ picked: [2] });
    expect(freezeChoiceOfRecord({ ...record, analysis_index: { freeze_to_death_round_filter: null }, match_meta: { total_rounds: 3 } })).toEqual({ picked: [1, 2, 3] });
  });

  it("merges an answer over earlier players", () => {
    const earlier = parsedEntryFromRecord(record)!;
    const merged = mergeAnalysisAnswer(earlier, { players: { Quill: { clips: [{ clip_id: 5 }] } }, match_meta: { total_rounds: 30 } }, record);
    expect(Object.keys(merged.players)).toEqual(["Nova", "Quill"]);
    expect(merged.players.Quill.clips[0].client_clip_uid).toBeTypeOf("string");
    expect(merged.players.Quill.match_meta).toEqual({ total_rounds: 30 });
    expect(merged.analysis_workspace).toEqual(earlier.analysis_workspace);
  });
});
