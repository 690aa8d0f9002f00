import { describe, expect, it } from "vitest";
import { aliasDemosFromJob, aliasMaps, aliasNameError, attachAliases, groupRoster, hasInvalidAliases } from "./player-aliases";

describe("alias names", () => {
  it.each([
    ["32 Chinese characters (96 bytes)", "中".repeat(32), ""],
    ["33 letters", "a".repeat(33), "playerAliases.lengthError"],
    ["43 Chinese characters (129 bytes)", "中".repeat(43), "playerAliases.lengthError"],
    ["31 emoji are 62 code units", "😀".repeat(16), ""],
    ["a line break", "Nova\nx", "playerAliases.controlError"],
    ["a lone high surrogate", "Nova\uD83D", "playerAliases.controlError"],
    ["a lone low surrogate", "\uDE00Nova", "playerAliases.controlError"],
    ["three spaces", "   ", ""],
  ])("%s", (_n, name, error) => {
    expect(aliasNameError(name)).toBe(error);
  });
});

describe("alias maps", () => {
  const demo = "C:\\Demos\\a.dem";
  it("turns non-blank drafts, as typed, into per-demo maps", () => {
    const value = { enabled: true, drafts: { [demo]: { "1": " Ace ", "2": "   ", "3": "" }, "b.dem": { "4": "" } } };
    expect(aliasMaps(value)).toEqual({ [demo]: { "1": " Ace " } });
    expect(aliasMaps({ ...value, enabled: false })).toEqual({});
    expect(aliasMaps({ enabled: true, drafts: { [demo]: { "1": "  " } } })).toEqual({});
  });

  it("fails the whole conversion on one invalid name", () => {
    const value = { enabled: true, drafts: { [demo]: { "1": "ok", "2": "bad\tname" } } };
    expect(() => aliasMaps(value)).toThrow("playerAliases.invalid");
    expect(hasInvalidAliases(value)).toBe(true);
    expect(hasInvalidAliases({ ...value, enabled: false })).toBe(false);
  });

  it("attaches a map to the items of its demo only", () => {
    const items = [{ demo_path: demo, clip: 1 }, { demo_filename: "b.dem", clip: 2 }];
    expect(attachAliases(items, { [demo]: { "1": "Ace" }, "b.dem": {} })).toEqual([{ demo_path: demo, clip: 1, player_aliases: { "1": "Ace" } }, { demo_filename: "b.dem", clip: 2 }]);
  });
});

describe("alias demos and groups", () => {
  it("collapses repeated demos at the first position with the last data and reads sides from the queue item", () => {
    const demos = aliasDemosFromJob(
      [
        { path: "a.dem", filename: "a.dem", source_ref: { queue_item_id: 1 } },
        { path: "b.dem", filename: "b.dem" },
        { path: "a.dem", filename: "a.dem", id: 7, source_ref: { queue_item_id: 2 } },
      ],
      [
        { id: 1, matchMeta: { team_a_name: "Old" } },
        { id: 2, matchMeta: { team_a_name: "Alpha", team_b_name: "Bravo", all_players: [{ steamid64: "1", team_num: 3 }, { steamid64: "2", team_num: 1 }] } },
      ],
    );
    expect(demos.map((d) => d.key)).toEqual(["a.dem", "b.dem"]);
    expect(demos[0]).toEqual({ key: "a.dem", path: "a.dem", label: "a.dem", id: 7, teamNames: { 2: "Alpha", 3: "Bravo" }, playerTeams: { "1": 3 } });
  });

  it("labels a demo by its file name, else its path, and skips entries with neither", () => {
    const demos = aliasDemosFromJob([{ path: "a", filename: "A1" }, { path: "b" }, { filename: "" }, { path: "a", filename: "A2" }], []);
    expect(demos.map((d) => [d.key, d.label])).toEqual([["a", "A2"], ["b", "b"]]);
  });

  it("groups T, CT then others; an unknown side is listed with the others", () => {
    const roster = [
      { name: "A", steamid64: "1", team_number: 2 },
      { name: "B", steamid64: "2", team_number: 3 },
      { name: "C", steamid64: "3", team_number: 1 },
    ];
    const demo = { key: "a", path: "a", label: "a", playerTeams: { "1": 3 as const } };
    expect(groupRoster(roster, demo, false).map((g) => [g.side, g.players.map((p) => p.name)])).toEqual([[2, ["A"]], [3, ["B"]], [0, ["C"]]]);
    expect(groupRoster(roster, demo, true).map((g) => [g.side, g.players.map((p) => p.name)])).toEqual([[3, ["A", "B"]], [0, ["C"]]]);
  });
});
