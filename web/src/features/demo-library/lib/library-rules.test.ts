import { readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import { EMPTY_FILTERS, type LibraryItem } from "../types";
import { analysisRecordOf } from "./analysis-record";
import { applyClientFilters, isExpectedPlayer, MAP_PICTURES, mapPictureUrl, normalizeWatchPath, statusBadge, unreadableReason } from "./display-rules";
import { filterParams } from "./filter-params";
import { ingestFailureDetails } from "./ingest-message";
import { recoveryDetails } from "./recovery-notice";

const en = (k: string, p?: Record<string, unknown>) => translate("en", k, p);

describe("filter parameters", () => {
  it.each([
    ["minimum kills -1 is left out", { minKills: "-1" }, {}],
    ["letters are left out", { minKills: "abc", roundsMin: "1e3" }, {}],
    ["3 is sent as the number 3", { minKills: " 3 " }, { min_kills: 3 }],
    ["decimal K/D and durations", { minKd: "1.25", durationMax: "45.5", durationMin: "-2" }, { min_kd: 1.25, duration_max: 45.5 }],
    ["texts are trimmed, status all is not sent", { mapName: " de_nuke ", steamQuery: " 7656 ", status: "all" }, { map_name: "de_nuke", steam_query: "7656" }],
    ["a status other than all", { status: "error" }, { status: "error" }],
  ])("%s", (_name, patch, expected) => {
    expect(filterParams({ ...EMPTY_FILTERS, ...patch })).toEqual(expected);
  });

  it("sends local day boundaries as ISO times", () => {
    const p = filterParams({ ...EMPTY_FILTERS, dateFrom: "2025-03-04", dateTo: "2025-03-05" });
    expect(new Date(p.date_from as string).getTime()).toBe(new Date(2025, 2, 4, 0, 0, 0, 0).getTime());
    expect(new Date(p.date_to as string).getTime()).toBe(new Date(2025, 2, 5, 23, 59, 59, 999).getTime());
  });
});

describe("status badge", () => {
  const item = (o: Partial<LibraryItem>): LibraryItem => ({ id: 1, ...o });
  it.each([
    ["done in upper case without metadata", { status: "DONE" }, { kind: "meta_missing", labelKey: "status.metaMissing" }],
    ["parsed with a map and no date", { status: "parsed", map_name: "de_nuke" }, { kind: "done", labelKey: "status.parsedOn", labelParams: { date: "?" } }],
    ["error with a known code", { status: "error", error_msg: "DEMO_ANALYSIS_TIMEOUT" }, { kind: "error", tooltipKey: "api.err.demoAnalysisTimeout" }],
    ["error with an unknown code", { status: "error", error_msg: "BOOM" }, { kind: "error", tooltipKey: "api.err.demoAnalysisFailed" }],
    ["running", { status: "Running" }, { kind: "parsing", labelKey: "status.parsing" }],
    ["unknown", { status: "archived" }, { kind: "unknown", labelKey: "status.error" }],
  ])("%s", (_name, o, expected) => {
    expect(statusBadge(item(o))).toMatchObject(expected);
  });

  it.each([
    ["a file that is gone names its path", { error_msg: "DEMO_FILE_NOT_FOUND", error_params: { path: "/demos/a.dem" } }, "Demo file not found: /demos/a.dem"],
    ["a record without params takes the card's path", { error_msg: "DEMO_FILE_NOT_FOUND", path: "/demos/b.dem" }, "Demo file not found: /demos/b.dem"],
  ])("fills the tooltip's parameters: %s", (_name, o, text) => {
    const badge = statusBadge(item({ status: "error", ...o }));
    const tooltip = en(badge.tooltipKey ?? "", badge.tooltipParams);
    expect(tooltip).toBe(text);
    expect(tooltip).not.toContain("{");
  });
});

describe("unreadable files", () => {
  const item = (o: Partial<LibraryItem>): LibraryItem => ({ id: 1, status: "error", error_msg: "DEMO_INSPECTION_FAILED", ...o });
  it.each([
    ["not a demo", { error_params: { reason: "not_a_demo" } }, "not_a_demo", "Not a demo file"],
    ["empty", { error_params: { reason: "empty_file" } }, "empty_file", "Empty file"],
    ["damaged header", { error_params: { reason: "damaged_header" } }, "damaged_header", "Damaged header"],
    ["a reason this interface does not know", { error_params: { reason: "odd" } }, null, null],
    ["another failure", { error_msg: "DEMO_ANALYSIS_FAILED", error_params: { reason: "not_a_demo" } }, null, null],
    ["not failed", { status: "loaded", error_params: { reason: "not_a_demo" } }, null, null],
  ])("%s", (_name, o, reason, text) => {
    expect(unreadableReason(item(o))).toBe(reason);
    if (text) expect(en(`library.unreadable.${reason}`)).toBe(text);
  });
});

describe("library display rules", () => {
  it("compares watched folders without trailing separators and case", () => {
    expect(normalizeWatchPath(" C:\\Demos\\ ")).toBe(normalizeWatchPath("c:\\demos"));
    expect(normalizeWatchPath("/home/me/demos//")).toBe("/home/me/demos");
  });

  it("counts a name containing an expected name in another case as expected", () => {
    expect(isExpectedPlayer("xXNOVAXx", ["nova"])).toBe(true);
    expect(isExpectedPlayer("Quill", ["nova"])).toBe(false);
  });

  it("drops items without the value a range filter needs and matches counted tags", () => {
    const items: LibraryItem[] = [
      { id: 1, filename: "a.dem", total_rounds: 24, clip_count: 3, map_name: "de_nuke" },
      { id: 2, filename: "b.dem" },
    ];
    expect(applyClientFilters(items, { ...EMPTY_FILTERS, roundsMin: "20" }, "", () => "").map((i) => i.id)).toEqual([1]);
    expect(applyClientFilters(items, EMPTY_FILTERS, "3 clips", (t) => (t.kind === "count" ? en(t.key, t.params) : t.text)).map((i) => i.id)).toEqual([1]);
    expect(applyClientFilters(items, EMPTY_FILTERS, "NUKE", () => "").map((i) => i.id)).toEqual([1]);
  });

  it("lists three ingest failures and the rest as a count", () => {
    const failed = [1, 2, 3, 4, 5].map((id) => ({ demo_id: id, filename: id === 2 ? "" : `f${id}.dem`, error: id === 3 ? "" : "bad" }));
    expect(ingestFailureDetails(failed, en)).toBe("f1.dem: bad；#2: bad；f3.dem: Adding failed; 2 more failed");
    expect(ingestFailureDetails(failed.slice(0, 2), en)).toBe("f1.dem: bad；#2: bad");
  });
});

describe("analysis record of a library item", () => {
  it("picks the display name, the cached target player and the keyboard flag", () => {
    const record = analysisRecordOf(
      { id: 4, filename: "x.dem", display_name: "  ", has_player_keyboard_input: 0, result: { analyzed_target_players: [" ", "Quill"], has_player_keyboard_input: true } },
      [{ player_key: "k1" }],
      null,
    );
    expect(record).toMatchObject({ id: 4, filename: "x.dem", cached_auto_player: "Quill", has_player_keyboard_input: false });
    expect(analysisRecordOf({ id: 5, display_name: "Final" }, [{ player_key: "k1" }], { m: 1 })).toMatchObject({
      filename: "Final",
      cached_auto_player: "k1",
      has_player_keyboard_input: null,
      match_meta: { m: 1 },
    });
  });
});

describe("map pictures", () => {
  it("asks only for pictures the interface ships", () => {
    const shipped = readdirSync(join(__dirname, "..", "..", "..", "..", "public", "images", "maps"))
      .filter((f) => f.endsWith(".webp") && f !== "thumbnail_unknown.webp")
      .map((f) => f.replace(/\.webp$/, ""));
    expect([...MAP_PICTURES].sort()).toEqual(shipped.sort());
    expect(mapPictureUrl("DE_Mirage")).toBe("/images/maps/de_mirage.webp");
    for (const map of ["cs_italy", "unknown", ""]) expect(mapPictureUrl(map)).toBe("/images/maps/thumbnail_unknown.webp");
  });
});

describe("notice of a replaced library database", () => {
  const carried = { projects: 2, presets: 1, demos: 1, unknown_kind: 5, snapshots: 0 };
  it.each([
    ["an older notice says no more", {}, []],
    ["nothing in the kept copy read", { carried_over: {}, lost: ["all"] }, ["Nothing in it could be read."]],
    ["everything read", { carried_over: carried, lost: [] },
      ["Carried over from it: editor projects: 2, editor presets: 1, library cards: 1.", "Everything in it could be read."]],
    ["rows of the library lost", { carried_over: carried, lost: ["library", "analyses"] },
      ["Carried over from it: editor projects: 2, editor presets: 1, library cards: 1.",
        "Lost, as it could not be read: part of the library (the scan brings its demos back), part of the stored analyses (made again when a demo is opened)."]],
    ["nothing to carry, editor rows lost", { carried_over: {}, lost: ["editor"] }, ["Lost, as it could not be read: part of the clip editor's data."]],
  ])("%s", (_name, params, lines) => {
    expect(recoveryDetails(params, en)).toEqual(lines);
  });

  it("lists in the reader's language", () => {
    const zh = (k: string, p?: Record<string, unknown>) => translate("zh", k, p);
    expect(recoveryDetails({ carried_over: { projects: 2, presets: 1 }, lost: [] }, zh)[0]).toBe("已从中转入：剪辑工程 2 个、剪辑预设 1 个。");
  });
});
