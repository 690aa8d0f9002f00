import { describe, expect, it } from "vitest";
import type { QueueItem } from "../stores/use-recording-queue-store";
import { buildPlanStrip, clipSegmentPlan, estimateClipDuration, estimateText, queueTotalEstimate } from "./queue-estimates";

const item = (clipData: Record<string, unknown>, pacing_override?: Record<string, unknown>): QueueItem => ({ id: "a", clientClipUid: "a", clipData, pacing_override });
const t = (key: string, p?: Record<string, unknown>) => (p ? `${key}${JSON.stringify(p)}` : key);

describe("duration estimate", () => {
  it.each([
    ["two kill clusters", item({ category: "highlight", kill_ticks: [0, 384, 2000] }), {}, 12],
    ["a fail clip", item({ category: "fail", killer_name: "V" }), {}, 3],
    ["a fail clip with killer replays", item({ category: "fail", killer_name: "V" }, { killer_pov: true }), {}, 6],
    ["a posthumous clip skipped", item({ category: "highlight", kill_ticks: [5], posthumous_kills: [{ tick: 5 }] }), {}, 0],
    ["a posthumous clip from the victims' view", item({ category: "highlight", kill_ticks: [5, 6], posthumous_kills: [{ tick: 5 }, { tick: 6 }], posthumous_mode: "victim" }), {}, 6],
    ["a defuse", item({ category: "highlight", kill_count: 0, weapon_used: "拆弹器", start_tick: 0, end_tick: 640 }), {}, 10],
    ["a timeline kill without pacing", item({ timeline_source: "round_timeline_event", timeline_record_kind: "kill", kill_ticks: [10] }), {}, 5],
    ["a timeline kill with a global lead-in", item({ timeline_source: "round_timeline_event", timeline_record_kind: "kill", kill_ticks: [10] }), { pre_first_sec: 1 }, 3],
    ["interleaved victim replays", item({ category: "highlight", kill_ticks: [0, 64], victims: ["a", "b"] }, { victim_pov: true, pov_interleaved: true }), {}, 15],
    ["victim replays after the kills", item({ category: "highlight", kill_ticks: [0, 64], victims: ["a", "b"] }, { victim_pov: true }), {}, 13],
    ["kill pairs of a compilation", item({ category: "compilation", compilation_kind: "all_kills", source_ticks: [[0, 128], [500, 400]] }), {}, 5],
    ["a span only", item({ category: "meme_death", start_tick: 0, end_tick: 1280 }), {}, 20],
    ["only a kill count", item({ category: "highlight", kill_count: 2 }), {}, 13],
    ["nothing known", item({ category: "highlight" }), {}, 12],
  ])("%s", (_, queueItem, global, expected) => {
    expect(estimateClipDuration(queueItem, global, null)).toBe(expected);
  });

  it("waits for the backend's plan for grouped replays and round compilations", () => {
    const grouped = item({ category: "highlight", kill_ticks: [0, 64], victims: ["a"] }, { victim_pov: true, group_victim_replays: true });
    expect(estimateClipDuration(grouped, {}, { status: "loading" })).toBeNull();
    expect(estimateClipDuration(grouped, {}, { status: "ready", plan: { active_segments: [], estimated_duration_sec: 41.5 } })).toBe(41.5);
    expect(queueTotalEstimate([3, null])).toBeNull();
  });

  // One text per length wherever the page shows it: a 3 s clip is "~3s", never "1 min".
  it.each([
    [null, false, "—"],
    [3, false, "~3s"],
    [18.46, true, "~18.5s"],
    [59.6, false, "~1m"],
    [150, false, "~2m 30s"],
    [3900, false, "~1h 5m"],
    [7260, false, "~2h 1m"],
  ])("%s s (tenths: %s) reads %s", (sec, tenths, text) => {
    expect(estimateText(sec, tenths)).toBe(text);
  });
});

describe("segment plan and strip", () => {
  it.each([
    [{ category: "fail", killer_name: "V" }, { killer_pov: true }, ["fail_victim_killer_pair", 1, 1, 1, 2]],
    [{ category: "highlight", kill_ticks: [0, 100, 5000] }, {}, ["kill_only", 3, 2, 0, 2]],
    [{ category: "highlight", kill_ticks: [0, 100, 5000] }, { victim_pov: true }, ["kill_victim_batch", 3, 2, 3, 5]],
    [{ category: "highlight", kill_ticks: [0, 100] }, { victim_pov: true, pov_interleaved: true }, ["kill_victim_interleaved", 2, 2, 2, 4]],
    [{ category: "compilation", compilation_kind: "all_deaths", kill_count: 2 }, { killer_pov: true }, ["death_killer_batch", 2, 2, 2, 4]],
    [{ category: "highlight", kill_ticks: [1], posthumous_kills: [{ tick: 1 }], posthumous_mode: "victim" }, {}, ["posthumous_victim_only", 1, 0, 0, 1]],
  ])("plans %j with %j", (clip, override, expected) => {
    const p = clipSegmentPlan(item(clip, override), {})!;
    expect([p.variant, p.eventCount, p.killerSegCount, p.povSegCount, p.totalSegCount]).toEqual(expected);
  });

  it("draws interleaved replays after each kill between the pads", () => {
    const strip = buildPlanStrip(item({ category: "highlight", kill_ticks: [0, 100], victims: ["Rook", "Vex"] }, { victim_pov: true, pov_interleaved: true }), {}, null, t);
    expect(strip.map((s) => [s.tone, s.label])).toEqual([
      ["pad", "settings.presetPreShort"],
      ["kill", 'queue.stripKill{"n":1}'],
      ["victim", 'queue.stripReplay{"perspective":"queue.victimPovLabel","name":"Rook"}'],
      ["kill", 'queue.stripKill{"n":2}'],
      ["victim", 'queue.stripReplay{"perspective":"queue.victimPovLabel","name":"Vex"}'],
      ["pad", "settings.presetPostShort"],
    ]);
  });

  it("numbers grouped events across the backend's segments", () => {
    const grouped = item({ category: "highlight", kill_ticks: [0, 64, 128], victims: ["a"] }, { victim_pov: true, group_victim_replays: true });
    const plan = {
      tick_rate: 64,
      estimated_duration_sec: 9,
      active_segments: [
        { perspective: "killer", start_tick: 0, end_tick: 192, anchor_ticks: [0, 64] },
        { perspective: "victim", start_tick: 0, end_tick: 32, target_player_name: "a" },
        { perspective: "killer", start_tick: 200, end_tick: 264, anchor_ticks: [128] },
      ],
    };
    const strip = buildPlanStrip(grouped, {}, { status: "ready", plan }, t);
    expect(strip.map((s) => [s.label, s.sec, s.flex])).toEqual([
      ['queue.stripKill{"n":"1–2"}', 3, 3],
      ['queue.stripReplay{"perspective":"queue.victimPovLabel","name":"a"}', 0.5, 1],
      ['queue.stripKill{"n":"3"}', 1, 1],
    ]);
  });
});
