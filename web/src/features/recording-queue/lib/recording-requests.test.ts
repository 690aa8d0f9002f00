import { describe, expect, it } from "vitest";
import type { QueueItem } from "../stores/use-recording-queue-store";
import {
  applySessionTransition,
  buildRecordingRequest,
  buildRecordingRequests,
  mergeTimelineRequests,
  resolveMatchMeta,
  type RecordingRequest,
} from "./recording-requests";

const base = { pre_first_sec: 2, post_last_sec: 1, max_gap_sec: 12 };
const item = (clipData: Record<string, unknown>, extra: Partial<QueueItem> = {}): QueueItem => ({
  id: "q1",
  clientClipUid: "u1",
  clipData,
  demoFilename: "m.dem",
  demoPath: "C:/d/m.dem",
  targetPlayer: "Nova",
  targetSteamId: "765",
  ...extra,
});
const build = (clip: Record<string, unknown>, extra: Partial<QueueItem> = {}, match: Record<string, unknown> | null = null) =>
  buildRecordingRequest(item(clip, extra), match, base)!;

const highlight = { category: "highlight", round: 3, kill_ticks: [100, 200], victims: ["Rook", "Vex"], victim_steamid64s: ["1"], kill_count: 2 };

describe("recording request options", () => {
  it("groups replays and switches interleaving off when the item asks for grouped victim replays", () => {
    const r = build(highlight, { pacing_override: { victim_pov: true, pov_interleaved: true, group_victim_replays: true } });
    expect(r.options).toMatchObject({ enable_victim_pov: true, group_victim_replays: true, interleave_pov_pairs: false, posthumous_mode: "skip" });
    expect(r.source_ref.queue_item_id).toBe("q1");
  });

  it.each([
    [3, 1.5],
    [0.5, 0.5],
  ])("a posthumous highlight with tail %s keeps no victim replay and holds %s s", (post, hold) => {
    const clip = { ...highlight, posthumous_kills: [{ tick: 100 }, { tick: 200 }], posthumous_mode: "victim" };
    const r = build(clip, { pacing_override: { victim_pov: true, post_last_sec: post } });
    expect(r.options).toMatchObject({ enable_victim_pov: false, victim_pov_post_sec: hold, posthumous_mode: "victim" });
  });

  it("derives killer replay holds from the victim holds and maps lead-in, tail and gap", () => {
    const r = build({ category: "fail", killer_name: "Vex", death_tick: 900, round: 2 }, { pacing_override: { killer_pov: true, victim_pov_pre_sec: 2, max_gap_sec: 30 } });
    expect(r.options).toMatchObject({
      enable_fail_killer_pov: true,
      fail_killer_pre_sec: 2,
      fail_killer_post_sec: 1.5,
      highlight_pre_sec: 2,
      death_post_sec: 1,
      kill_jump_cut_threshold_sec: 30,
      kill_compilation_jump_cut_threshold_sec: 30,
      death_compilation_merge_gap_sec: 2,
    });
    expect(r.request_type).toBe("fail");
    expect(r.events).toEqual([
      expect.objectContaining({ event_type: "death", tick: 900, round: 2, perspective: "victim", killer: { name: "Vex", steamid64: "" } }),
    ]);
  });
});

describe("recording request types", () => {
  it("records a defuse highlight without events and with its window", () => {
    const r = build({ category: "highlight", kill_count: 0, weapon_used: "defuse_kit", round: 5, start_tick: 10, end_tick: 20 });
    expect([r.request_type, r.source_type, r.events]).toEqual(["highlight", "defuse", []]);
    expect(r.source_ref.defuse_window).toEqual({ round: 5, start_tick: 10, end_tick: 20 });
  });

  it("fills victims, SteamIDs and slots from the match and sets the final round end", () => {
    const match = {
      total_rounds: 24,
      all_players: [{ name: "vex", steamid64: "2", spec_slot: 7 }, { name: "Nova", steamid64: "765", spec_slot: 1 }],
      nameToSteamId: { Vex: "2" },
      map_name: "de_mirage",
    };
    const r = build({ ...highlight, round: 24, clip_max_tick: 150000 }, {}, match);
    expect(r.demo).toMatchObject({ map_name: "de_mirage", tick_rate: 64, final_round: 24, final_round_end_tick: 150000, demo_end_tick: 150000 });
    expect(r.events.map((e) => e.victim)).toEqual([{ name: "Rook", steamid64: "1" }, { name: "Vex", steamid64: "2", spec_slot: 7 }]);
    expect(build({ ...highlight, round: 23, clip_max_tick: 150000 }, {}, match).demo.final_round_end_tick).toBe(0);
  });

  it.each([
    [{ category: "meme_death" }, null],
    [{ timeline_source: "round_timeline_event", timeline_record_kind: "other" }, null],
    [{ timeline_source: " round_timeline_event ", timeline_record_kind: "death", tick: 50, attacker_name: "Vex", attacker_spec_slot: 4, victim_spec_slot: 2 }, "timeline_death"],
    [{ timeline_source: "round_timeline_round", round: 4, start_tick: 1, end_tick: 9, clip_min_tick: 3 }, "timeline_round"],
    [{ category: "compilation", compilation_kind: "nemesis_deaths", kill_ticks: [5] }, "death_compilation"],
    [{ category: "compilation", compilation_kind: "weapon_kills", kill_ticks: [5] }, "kill_compilation"],
  ])("dispatches %j to %s", (clip, type) => {
    const r = buildRecordingRequest(item(clip), null, base);
    expect(r?.request_type ?? null).toBe(type);
  });

  it("builds kill compilation events with weapons, tags and rounds per kill", () => {
    const r = build({
      category: "compilation",
      compilation_kind: "all_kills",
      round: 1,
      kill_ticks: [10, 20],
      source_rounds: [4],
      victims: ["A", "B"],
      kill_weapons: ["ak47"],
      kill_headshots: [true],
      kill_tag_lists: [["hs"], "x"],
      shots_to_kill: ["3", null],
    });
    expect(r.events.map((e) => [e.round, e.weapon, e.headshot, e.tags, e.shots_to_kill])).toEqual([
      [4, "ak47", true, ["hs"], 3],
      [1, "", false, [], null],
    ]);
    expect(r.source_ref.group_id).toBe("all_kills");
  });

  it("builds round records of a round death compilation from validated and raw windows", () => {
    const clip = {
      category: "compilation",
      compilation_kind: "freeze_to_death",
      round_facts: [
        { round: 3, freeze_end_tick: 300, round_end_tick: 900, death_tick: 500 },
        { round: 4, freeze_end_tick: 1300, round_start_tick: 1000 },
      ],
      freeze_to_death_round_windows: [{ round: 3, start_tick: 100, end_tick: 950 }, { round: 4, freeze_start_tick: 1010 }],
      freeze_to_death_round_filter: [3],
      clip_max_tick: 5000,
    };
    const r = build(clip, { pacing_override: { round_death_post_sec: 4 } });
    expect(r.request_type).toBe("round_compilation");
    expect(r.options.posthumous_mode).toBeUndefined();
    expect(r.options.round_death_post_sec).toBe(4);
    expect(r.rounds).toEqual([
      {
        round: 3,
        round_start_tick: 100,
        round_end_tick: 900,
        freeze_start_tick: null,
        freeze_end_tick: 300,
        next_round_start_tick: 1000,
        next_round_freeze_start_tick: 1010,
        next_round_freeze_end_tick: 1300,
        target_death_tick: 500,
      },
    ]);
    expect([r.demo.demo_end_tick, r.demo.final_round_end_tick]).toEqual([950, 0]);
    expect(() => build({ ...clip, freeze_to_death_round_filter: [9] })).toThrow("ftd.errorNoIntersect");
  });
});

describe("match metadata", () => {
  it("takes the item's own, then the parsed match's player, then the library's", () => {
    const own = { total_rounds: 1 };
    expect(resolveMatchMeta(item({}, { matchMeta: own }))).toBe(own);
    const parsed = [{ demo_filename: "other.dem", players: {} }, { demo_filename: "M.DEM", players: { Zed: { match_meta: { z: 1 } }, Nova: { match_meta: { n: 1 } } } }];
    expect(resolveMatchMeta(item({}), [{}, {}], parsed)).toEqual({ n: 1 });
    expect(resolveMatchMeta(item({}, { targetPlayer: "Ghost" }), [], parsed)).toEqual({ z: 1 });
    const library = [{ filename: "x.dem" }, { path: "C:/d/m.dem", result: { match_meta: { lib: 1 } } }];
    expect(resolveMatchMeta(item({}), [], [], library)).toEqual({ lib: 1 });
    expect(resolveMatchMeta(item({}, { demoFilename: "none.dem", demoPath: "" }), [], parsed, library)).toBeNull();
  });
});

const tl = (tick: number, extra: Record<string, unknown> = {}) =>
  item({ timeline_source: "round_timeline_event", timeline_record_kind: "kill", round: 2, tick, timeline_event_id: `e${tick}`, ...extra }, { id: `q${tick}` });

describe("timeline merging", () => {
  const requests = (items: QueueItem[]) => buildRecordingRequests(items, {}, { mergeTimelineClips: false });

  it("chains kills whose steps stay within the gap, even past the gap in total", () => {
    const merged = mergeTimelineRequests(requests([tl(1000), tl(1700), tl(2400), tl(4000)]));
    expect(merged.map((r) => [r._merged_from, r.events.map((e) => e.tick)])).toEqual([
      [3, [1000, 1700, 2400]],
      [undefined, [4000]],
    ]);
    expect(merged[0].source_ref.merged_timeline_event_ids).toEqual(["e1000", "e1700", "e2400"]);
    expect(mergeTimelineRequests(requests([tl(1000), tl(1769)])).length).toBe(2);
  });

  it("takes the fields of the first kill when a death precedes it", () => {
    const death = tl(1000, { timeline_record_kind: "death" });
    const [r] = mergeTimelineRequests(requests([death, tl(1100)]));
    expect([r.request_type, r.source_type, r.source_ref.queue_item_id, r._merged_from]).toEqual(["timeline_kill", "kill", "q1100", 2]);
  });

  it("never merges across rounds, targets or the victims' posthumous view, and keeps others first", () => {
    const other = item({ category: "highlight", kill_ticks: [1] }, { id: "hl" });
    const list: RecordingRequest[] = requests([
      tl(1000),
      tl(1100, { round: 3 }),
      { ...tl(1200), targetPlayer: "Zed" },
      tl(1300, { posthumous_mode: "victim" }),
      other,
    ]);
    const merged = mergeTimelineRequests(list);
    expect(merged.map((r) => r.source_ref.queue_item_id)).toEqual(["hl", "q1000", "q1300", "q1100", "q1200"]);
  });

  it("merges only when the queue asks for it, using the global gap", () => {
    const items = [tl(1000), tl(1700)];
    expect(buildRecordingRequests(items, { max_gap_sec: 5 }, { mergeTimelineClips: true }).length).toBe(2);
    expect(buildRecordingRequests(items, { max_gap_sec: 12 }, { mergeTimelineClips: true }).length).toBe(1);
  });
});

describe("session transition", () => {
  it("writes only the given transition values into every request", () => {
    const list = buildRecordingRequests([item(highlight)], {});
    expect(applySessionTransition(list, { obs_transition_enabled: null, obs_transition_name: "", obs_transition_duration_ms: null })).toBe(list);
    const [r] = applySessionTransition(list, { obs_transition_enabled: 1, obs_transition_name: "Cut", obs_transition_duration_ms: "300" });
    expect([r.options.obs_transition_enabled, r.options.obs_transition_name, r.options.obs_transition_duration_ms]).toEqual([true, "Cut", 300]);
  });
});
