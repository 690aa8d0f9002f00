import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SegmentCache, segmentCovers, warmupOrder } from "./segment-cache";
import { type PreviewState, SegmentedPreviewController } from "./segmented-preview";

type Call = { assetId: unknown; timeSec: number; lookAheadSec: number; priority: string; retry: boolean; signal: AbortSignal };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function rig(answer: (call: Call) => Promise<Record<string, unknown>>) {
  const calls: Call[] = [];
  const states: PreviewState[] = [];
  const controller = new SegmentedPreviewController(
    (c) => {
      calls.push(c);
      return answer(c) as never;
    },
    (s) => states.push(s),
    new SegmentCache(),
  );
  return { calls, states, controller, last: () => states[states.length - 1] };
}

const ready = (c: Call) =>
  Promise.resolve({ status: "ready", requested_segment: c.timeSec / 4, segment_start_sec: c.timeSec, segment_end_sec: c.timeSec + 4, segment_url: `/seg/${c.assetId}/${c.timeSec / 4}` });

const inputs = { assetId: 1, directStreamUrl: "/direct", enabled: true, isPlaying: false, segmentStepSec: 4, sourceDurationSec: 40, sourceTime: 5 };

describe("segment rules", () => {
  it("warms up from a few segments ahead and wraps around", () => {
    expect(warmupOrder(1, 4, 40)).toEqual([5, 6, 7, 8, 9, 0, 1, 2, 3, 4]);
  });

  it("a segment covers times shifted by 20 ms", () => {
    const seg = { startSec: 4, endSec: 8 };
    expect([3.97, 3.98, 7.98, 7.99].map((t) => segmentCovers(seg, t))).toEqual([false, true, true, false]);
  });

  it("the 129th entry evicts the oldest inserted one", () => {
    const cache = new SegmentCache();
    for (let i = 0; i < 129; i += 1) cache.set(`k${i}`, { assetId: "a", segmentIndex: i, startSec: 0, endSec: 1, url: "" });
    expect(cache.size).toBe(128);
    expect(cache.get("k0")).toBeUndefined();
    expect(cache.get("k1")).toBeDefined();
  });
});

describe("segmented preview cycle", () => {
  it("passes the direct address through when disabled", () => {
    const r = rig(ready);
    r.controller.update({ ...inputs, enabled: false });
    expect(r.last()).toMatchObject({ streamUrl: "/direct", status: "direct", segmented: false, pending: false });
    expect(r.calls).toHaveLength(0);
  });

  it("asks after 160 ms while paused, prefetches the next segment, then warms up the rest", async () => {
    const r = rig(ready);
    r.controller.update(inputs);
    await vi.advanceTimersByTimeAsync(159);
    expect(r.calls).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.calls[0]).toMatchObject({ timeSec: 4, lookAheadSec: 12, priority: "interactive", retry: false });
    expect(r.last()).toMatchObject({ streamUrl: "/seg/1/1", mediaTimeOffset: 4, pending: false, status: "ready" });
    await vi.advanceTimersByTimeAsync(120);
    expect(r.calls[1]).toMatchObject({ timeSec: 8, priority: "prefetch" });
    expect(r.last().preloadStreamUrl).toBe("/seg/1/2");
    await vi.advanceTimersByTimeAsync(3000 + 750 * 10);
    expect(r.calls.slice(2).map((c) => c.timeSec / 4)).toEqual([5, 6, 7, 8, 9, 0, 3, 4]);
    expect(r.calls.slice(2).every((c) => c.lookAheadSec === 0)).toBe(true);
  });

  it("asks at once while playing and repeats a pending answer after 250 ms", async () => {
    let n = 0;
    const r = rig((c) => (n++ === 0 ? Promise.resolve({ status: "queued" }) : ready(c)));
    r.controller.update({ ...inputs, isPlaying: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.last()).toMatchObject({ status: "queued", pending: true, streamUrl: null });
    await vi.advanceTimersByTimeAsync(250);
    expect(r.calls).toHaveLength(2);
    expect(r.last().status).toBe("ready");
  });

  it("drops a late answer after the asset changed, and retries with the retry flag", async () => {
    let resolveFirst: (v: Record<string, unknown>) => void = () => undefined;
    const r = rig((c) => (c.assetId === 1 ? new Promise((res) => (resolveFirst = res)) : Promise.resolve({ status: "failed", error: "boom" })));
    r.controller.update({ ...inputs, isPlaying: true });
    await vi.advanceTimersByTimeAsync(0);
    r.controller.update({ ...inputs, assetId: 2, isPlaying: true });
    resolveFirst({ status: "ready", segment_url: "/late", segment_start_sec: 4, segment_end_sec: 8 });
    await vi.advanceTimersByTimeAsync(0);
    expect(r.last()).toMatchObject({ streamUrl: null, status: "failed", error: "boom" });
    r.controller.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(r.calls[r.calls.length - 1]).toMatchObject({ assetId: 2, retry: true });
  });
});
