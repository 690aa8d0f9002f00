import { describe, expect, it } from "vitest";
import { restoreDraft } from "./draft-restore";
import { buildExportRequest, buildSaveRequest, type MontageDraftState, montageExportDir, montageOutputPath } from "./montage-requests";
import { cutTransitions, normalizeMontageTransition, parseTransitionSeconds, templateTransitions, transitionsByKillType, transitionSummary } from "./montage-transitions";
import { matchesFilter } from "./pool-filters";
import { radarStats } from "./radar-stats";
import { moveSelectionBlock, sortSequence } from "./sequence";

describe("sequence editing", () => {
  it.each([
    [["B", "C"], "down", ["A", "D", "B", "C"]],
    [["B", "C"], "up", ["B", "C", "A", "D"]],
    [["A", "C"], "up", null],
    [["D"], "down", ["A", "B", "C", "D"]],
  ] as const)("moving %j %s", (selected, dir, expected) => {
    expect(moveSelectionBlock(["A", "B", "C", "D"], new Set(selected), dir)).toEqual(expected);
  });

  it("keeps radar cards with the clip after them when sorting", () => {
    const clips: Record<number, object> = { 1: { round: 5 }, 2: { round: 2 }, 3: { round: 9 } };
    expect(sortSequence(["radar:x", 1, 2], "timeline", (id) => clips[id] as never)).toEqual([2, "radar:x", 1]);
    expect(sortSequence([1, 3, "radar:end"], "reverse", (id) => clips[id] as never)).toEqual([3, 1, "radar:end"]);
  });
});

describe("montage transitions", () => {
  it("normalises stored entries", () => {
    expect(normalizeMontageTransition({ type: "wipe", duration: "x" })).toEqual({ type: "cut", duration: 0.25 });
    expect(normalizeMontageTransition({ type: "none", duration: 1 })).toEqual({ type: "none", duration: 0 });
    expect(normalizeMontageTransition({ type: "fade", duration: 9 })).toEqual({ type: "fade", duration: 1.5 });
    expect(parseTransitionSeconds("0,35")).toBe(0.35);
    expect(parseTransitionSeconds("abc")).toBeNull();
  });

  it("the esports template flashes every third cut", () => {
    expect(templateTransitions([1, 2, 3], "esports")).toEqual({ "1": { type: "cut", duration: 0.15 }, "2": { type: "cut", duration: 0.15 } });
    expect(templateTransitions([1, 2, 3, 4], "esports")["3"]).toEqual({ type: "flash", duration: 0.25 });
  });

  it("chooses by the tone of the clip before each cut, radar cards counting as neutral", () => {
    const clips: Record<string, object> = { "1": { category: "fail" }, "2": { kill_count: 5 } };
    expect(transitionsByKillType([1, 2, "radar:a", 3], (id) => (clips[String(id)] as never) ?? null)).toEqual({
      "1": { type: "dip_black", duration: 0.45 },
      "2": { type: "flash", duration: 0.22 },
      "radar:a": { type: "fade", duration: 0.28 },
    });
  });

  it("sends only the cuts of the current sequence and summarises the most frequent types", () => {
    expect(cutTransitions([1, 2], { "1": { type: "fade", duration: 0.4 }, "7": { type: "zoom", duration: 1 } })).toEqual({ "1": { type: "fade", duration: 0.4 } });
    expect(transitionSummary({ a: { type: "fade" }, b: { type: "fade" }, c: { type: "zoom" } }, (t) => t)).toBe("fade ×2\u3000zoom ×1");
  });
});

describe("requests", () => {
  const state = (over: Partial<MontageDraftState> = {}): MontageDraftState => ({
    draftId: null,
    name: "Cup",
    sequence: [11, "radar:r1", 12],
    clipsById: new Map([
      [11, { id: 11, player_name: "Ace", target_steamid64: "7656" }],
      [12, { id: 12, player_name: "Ace" }],
    ]),
    radarItems: { "radar:r1": { id: "radar:r1", candidateKey: "k", playerName: "Ace", duration: 4 } },
    transitions: {},
    bgmPath: "",
    bgmVolume: 70,
    bgmStartSec: 0,
    introPath: "D:/intro.png",
    introDuration: 3,
    outroPath: "",
    outroDuration: 5,
    outputFilename: "final",
    themeId: "custom",
    playerAvatars: {},
    nameCardsEnabled: false,
    tweenforgeEnabled: true,
    tweenforgeAllowed: false,
    sharpenEnabled: false,
    sharpenAvailable: false,
    sharpenAmount: 0.15,
    radarEnabled: true,
    radarCandidateState: {},
    ...over,
  });

  it("saves image durations only when they differ from 3 s", () => {
    const req = buildSaveRequest(state());
    expect(req).not.toHaveProperty("intro_image_duration");
    expect(req.outro_image_duration).toBe(5);
    expect(req).toMatchObject({
      recorded_clip_ids: [11, 12],
      timeline_ids: ["11", "radar:r1", "12"],
      output_filename: "final.mp4",
      bgm_volume: 0.7,
      tweenforge_enabled: false,
      transitions: { "11": { type: "cut", duration: 0.25 }, "radar:r1": { type: "cut", duration: 0.25 } },
      radar_items: { "radar:r1": { id: "radar:r1", candidate_key: "k", player_name: "Ace", duration: 4 } },
    });
    expect((req.player_avatars as object[]).map((p: any) => p.player_key)).toEqual(["sid:7656", "name:ace"]);
  });

  it("exports music settings only with music", () => {
    const without = buildExportRequest(state(), "D:/o/final.mp4");
    expect(without).not.toHaveProperty("bgm_volume");
    expect(without.intro_image_duration).toBe(3);
    expect(without).not.toHaveProperty("outro_image_duration");
    const withMusic = buildExportRequest(state({ bgmPath: " D:/m.mp3 ", bgmStartSec: 2 }), "x");
    expect(withMusic).toMatchObject({ bgm_path: "D:/m.mp3", bgm_volume: 0.7, bgm_start_sec: 2, ordered_ids: ["11", "radar:r1", "12"] });
  });

  it("derives the export folder with the clip path's separator", () => {
    expect(montageExportDir("", { output_path: "D:\\rec\\a.mp4" }, [])).toBe("D:\\rec\\exports\\montage");
    expect(montageExportDir(" E:/out/ ", null, [])).toBe("E:/out");
    expect(montageExportDir("", null, [{ output_path: "/home/r/b.mp4" }])).toBe("/home/r/exports/montage");
    expect(montageOutputPath("D:\\x", "cut")).toBe("D:\\x\\cut.mp4");
  });
});

describe("drafts, filters and radar stats", () => {
  it("opens a draft without the recordings that left the pool", () => {
    const restored = restoreDraft({ recorded_clip_ids: [1, 2, 3], timeline_ids: ["1", "radar:a", "2", "3"], radar_items: { "radar:a": { candidate_key: "k", duration: 6 } }, bgm_volume: 5 }, new Set([1, 3]), (p) => p);
    expect(restored).toMatchObject({ sequence: [1, "radar:a", 3], missing: 1, bgmVolume: 200, outputFilename: "montage_export.mp4", themeId: "custom" });
    expect(restored.radarItems["radar:a"]).toEqual({ id: "radar:a", candidateKey: "k", playerName: "", duration: 6 });
  });

  it("places legacy radar segments before the clip they name", () => {
    const restored = restoreDraft({ recorded_clip_ids: [1, 2], radar_segments: [{ before_clip_id: 2, candidate_key: "k" }] }, new Set([1, 2]), (p) => p);
    expect(restored.sequence).toEqual([1, "radar:legacy-2-0", 2]);
  });

  it.each([
    [{ output_path: "D:/r/ace_4k.mp4" }, "highlight", true],
    [{ output_path: "D:/r/ace_4k.mp4", timeline_source: "round_timeline_round" }, "highlight", false],
    [{ output_path: "D:/r/x_1d_y.mp4" }, "fail", true],
    [{ output_path: "D:/r/all_12k.mp4" }, "compilation", true],
    [{ category: "highlight" }, "fail", false],
  ] as const)("filter %s %j", (clip, filter, expected) => {
    expect(matchesFilter(clip, filter, false)).toBe(expected);
  });

  it("derives per-round figures and reads fractions as percentages", () => {
    expect(radarStats({ kills: 30, deaths: 12, rounds: 20, kast: 0.725, survival_rate: 45, adr: 88.456, two_kill_rounds: 3, three_kill_rounds: 1 }, "1.234")).toEqual({
      kpr: 1.5,
      dpr: 0.6,
      survival: 45,
      adr: 88.5,
      kast: 72.5,
      multiKill: 4,
      rating: 1.23,
      rounds: 20,
    });
  });
});
