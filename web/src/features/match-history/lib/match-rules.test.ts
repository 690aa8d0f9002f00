import { describe, expect, it } from "vitest";
import {
  DEFAULT_FILTERS, expiryRemaining, filterMatches, matchesCsv, pageCount, pageRange, playedAtText, ratingColour, resultColour, roundCells, statTone,
  type HistoryMatch,
} from "./match-rules";

const NOW = Date.parse("2026-03-20T12:00:00Z");
const match = (id: string, over: Partial<HistoryMatch> = {}): HistoryMatch => ({ match_id: id, map: "de_mirage", mode: "premier", result: "win", played_at: "2026-03-19T10:00:00Z", ...over });

describe("match filters", () => {
  const list = [
    match("3001", { result: "loss" }),
    match("3002", { map: "de_nuke", mode: "competitive" }),
    match("4003", { played_at: "2026-03-01T10:00:00Z", result: "tie" }),
    match("4004", { played_at: "2025-12-01T10:00:00Z", result: "loss" }),
  ];
  it.each([
    ["search in the match id", { search: " 300 " }, ["3001", "3002"]],
    ["map", { map: "de_nuke" }, ["3002"]],
    ["result", { result: "loss" }, ["3001", "4004"]],
    ["mode", { mode: "competitive" }, ["3002"]],
    ["last 7 days", { time: "last_7" }, ["3001", "3002"]],
    ["last 30 days", { time: "last_30" }, ["3001", "3002", "4003"]],
    ["nothing chosen", {}, ["3001", "3002", "4003", "4004"]],
  ])("%s", (_n, f, ids) => {
    expect(filterMatches(list, { ...DEFAULT_FILTERS, ...f }, NOW).map((m) => m.match_id)).toEqual(ids);
  });

  it("exports only the filtered matches, unquoted, missing fields empty", () => {
    const csv = matchesCsv(filterMatches(list, { ...DEFAULT_FILTERS, result: "loss" }, NOW).map((m) => ({ ...m, kills: 20, rating: 1.05 })));
    expect(csv.split("\n")).toEqual([
      "match_id,map,mode,result,score_own,score_opp,kills,deaths,assists,headshot_pct,adr,rating,played_at",
      "3001,de_mirage,premier,loss,,,20,,,,,1.05,2026-03-19T10:00:00Z",
      "4004,de_mirage,premier,loss,,,20,,,,,1.05,2025-12-01T10:00:00Z",
    ]);
  });
});

describe("match paging", () => {
  it("41 matches make three pages; the last holds 41 to 41", () => {
    expect(pageCount(41)).toBe(3);
    expect(pageRange(3, 41)).toEqual({ from: 41, to: 41 });
    expect(pageRange(1, 41)).toEqual({ from: 1, to: 20 });
    expect([pageCount(0), pageCount(20)]).toEqual([1, 1]);
  });
});

describe("match display", () => {
  it.each([
    [25000, "#f5c542"],
    [20000, "#ff5b5b"],
    [19999, "#ff6ec1"],
    [10000, "#b478ff"],
    [4999, "#9aa0a8"],
    [-5, "#9aa0a8"],
  ])("rating %d is %s", (r, c) => {
    expect(ratingColour(r)).toBe(c);
  });

  it("colours an abandoned match like a tie", () => {
    expect([resultColour("win"), resultColour("loss"), resultColour("tie"), resultColour("abandoned")]).toEqual(["#2eb86a", "#e0556a", "#d97706", "#d97706"]);
  });

  it("cuts rounds to 24 cells and pads short matches with neutral cells", () => {
    expect(roundCells(Array.from({ length: 30 }, () => true))).toHaveLength(24);
    const twelve = roundCells([true, false, null, ...Array.from({ length: 9 }, () => true)]);
    expect(twelve.slice(0, 3)).toEqual(["won", "lost", "none"]);
    expect(twelve.filter((c) => c === "none")).toHaveLength(13);
    expect(roundCells(undefined).every((c) => c === "none")).toBe(true);
  });

  it("writes play times as yy/mm/dd hh:mm in local time and grades ratings", () => {
    const local = new Date(2026, 2, 5, 9, 7);
    expect(playedAtText(local.toISOString())).toBe("26/03/05 09:07");
    expect(playedAtText("never")).toBe("");
    expect([statTone(1.2), statTone(0.95), statTone(0.949), statTone(undefined)]).toEqual(["good", "plain", "low", "plain"]);
  });

  it("gives whole days and hours until expiry, none once passed", () => {
    expect(expiryRemaining("2026-03-22T17:30:00Z", NOW)).toEqual({ days: 2, hours: 5 });
    expect(expiryRemaining("2026-03-20T11:00:00Z", NOW)).toBeNull();
  });
});
