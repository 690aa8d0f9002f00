import { beforeEach, describe, expect, it } from "vitest";
import { queueItemUid, useRecordingQueueStore } from "./use-recording-queue-store";

const store = () => useRecordingQueueStore.getState();
const ids = () => store().queue.map((i) => i.id);
const item = (id: string, clipData: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) => ({ id, clipData, demoFilename: "m.dem", ...extra });
const highlight = { category: "highlight", victims: ["Rook"] };
const fail = { category: "fail", killer_name: "Vex" };

beforeEach(() => useRecordingQueueStore.setState({ queue: [], globalPacing: {}, presetPacing: {}, globalPacingLoaded: false, mergeTimelineClipsEnabled: false }));

describe("recording queue", () => {
  it.each([
    [0, 2, ["b", "c", "a"]],
    [2, 0, ["c", "a", "b"]],
    [1, 1, ["a", "b", "c"]],
    [-1, 0, ["a", "b", "c"]],
    [0, 3, ["a", "b", "c"]],
    [1.7, 0.2, ["b", "a", "c"]],
  ])("moves item %s to %s", (from, to, expected) => {
    store().addToQueue([item("a"), item("b"), item("c")]);
    store().reorderQueue(from, to);
    expect(ids()).toEqual(expected);
  });

  it("applies the global point-of-view defaults only to eligible clips", () => {
    store().setGlobalPacing({ default_victim_pov: true, default_killer_pov: true });
    store().addToQueue([
      item("fall", { ...fail, context_tags: ["摔死"] }),
      item("post", { ...highlight, type: "kill", record_type: "kill", posthumous: true }),
      item("hl", highlight),
      item("fl", fail),
    ]);
    const overrides = store().queue.map((i) => i.pacing_override);
    expect(overrides).toEqual([undefined, undefined, { victim_pov: true }, { killer_pov: true }]);
    useRecordingQueueStore.setState({ queue: [], globalPacing: { default_pov_interleaved: true } });
    store().addToQueue(item("x", highlight, { pacing_override: { pre_first_sec: 15, max_gap_sec: 200 } }));
    expect(store().queue[0].pacing_override).toEqual({ pre_first_sec: 10, max_gap_sec: 200, pov_interleaved: true });
  });

  it("removes by client uid together with the round-compilation copies and legacy identities", () => {
    store().addToQueue([
      item("1", {}, { clientClipUid: "u1" }),
      item("2", {}, { clientClipUid: "copy", sourceClientClipUid: "u1" }),
      item("3", {}, { clipId: 7 }),
      item("4", { client_clip_uid: "u4" }),
    ]);
    expect(store().queue.map(queueItemUid)).toEqual(["u1", "copy", "legacy:m.dem:7", "u4"]);
    store().removeByClientClipUid("u1");
    store().removeByClientClipUid("legacy:m.dem:7");
    expect(ids()).toEqual(["4"]);
  });

  it("toggles victim replays for all eligible items: on when some lack it, then off", () => {
    store().addToQueue([
      item("a", highlight, { pacing_override: { victim_pov: true } }),
      item("b", highlight, { pacing_override: { victim_pov: true, pre_first_sec: 3 } }),
      item("c", highlight),
      item("d", fail),
    ]);
    store().toggleVictimPovForAllHighlightsInQueue();
    expect(store().queue.map((i) => i.pacing_override?.victim_pov)).toEqual([true, true, true, undefined]);
    store().toggleVictimPovForAllHighlightsInQueue();
    expect(store().queue.map((i) => i.pacing_override?.victim_pov)).toEqual([false, false, false, undefined]);
    expect(store().queue[1].pacing_override?.pre_first_sec).toBe(3);
  });

  it("resets pacing to its replay keys, edits item overrides and hydrates the preset on every load", () => {
    store().hydrateGlobalPacing({ pre_first_sec: 4, victim_pov_pre_sec: 2, default_victim_pov: true });
    store().resetGlobalPacing();
    expect(store().globalPacing).toEqual({ victim_pov_pre_sec: 2, default_victim_pov: true });
    store().addToQueue(item("a"));
    store().updateItemPacing("a", { pre_first_sec: 30, post_last_sec: 2 });
    store().clearItemPacingKeys("a", ["post_last_sec"]);
    expect(store().queue[0].pacing_override).toEqual({ pre_first_sec: 10 });
    store().applyConfigPacing({ pre_first_sec: 1 });
    store().applyConfigPacing({ pre_first_sec: 3 });
    expect([store().presetPacing, store().globalPacing]).toEqual([{ pre_first_sec: 3 }, { pre_first_sec: 1 }]);
  });
});

describe("recording pacing from the configuration", () => {
  beforeEach(() => useRecordingQueueStore.setState({ presetPacing: {}, globalPacing: {}, globalPacingLoaded: false }));

  it("takes the global pacing once per run and the preset pacing at every load", () => {
    const store = useRecordingQueueStore.getState();
    store.applyConfigPacing({ lead: 1 });
    store.applyConfigPacing({ lead: 2 });
    expect(useRecordingQueueStore.getState()).toMatchObject({ globalPacing: { lead: 1 }, presetPacing: { lead: 2 } });
  });
});
