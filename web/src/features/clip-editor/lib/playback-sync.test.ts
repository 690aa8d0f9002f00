import { describe, expect, it } from "vitest";
import {
  audioNeedsHardSeek,
  audioOutput,
  correctedAudioRate,
  EMPTY_SLOTS,
  formatMonitorTime,
  nextSlots,
  parseMonitorTime,
  presentationDecision,
  slotPresented,
  snapAxis,
  snapRotation,
  stepZoom,
} from "./playback-sync";

describe("main layer hand-over", () => {
  it("keeps the shown slot until the new one presents", () => {
    const first = nextSlots(EMPTY_SLOTS, "a", "/a");
    expect(first).toMatchObject({ activeIndex: 0, pending: false, slots: [{ streamUrl: "/a" }, null] });
    const second = nextSlots(first, "b", "/b");
    expect(second).toMatchObject({ activeIndex: 1, outgoingIndex: 0, pending: true, slots: [{ streamUrl: "/a" }, { streamUrl: "/b" }] });
    expect(slotPresented(second)).toMatchObject({ activeIndex: 1, pending: false, outgoingIndex: null, slots: [null, { streamUrl: "/b" }] });
    expect(nextSlots(second, "b", "/b")).toBe(second);
    expect(nextSlots(second, null, null, { segmentedPending: true })).toBe(second);
    expect(nextSlots(second, null, null)).toEqual(EMPTY_SLOTS);
  });

  it("presents within tolerance, gives up waiting after 700 ms, and seeks a held promoted layer", () => {
    const base = { waitingForHandover: true, mediaTime: 10, expectedTime: 10.5, waitedMs: 100, seeking: false, sinceLastSeekMs: 500 };
    expect(presentationDecision({ ...base, expectedTime: 10.15 })).toEqual({ action: "present" });
    expect(presentationDecision(base)).toEqual({ action: "wait" });
    expect(presentationDecision({ ...base, waitedMs: 701 })).toEqual({ action: "present" });
    expect(presentationDecision({ ...base, promotedHeld: true, waitedMs: 900 })).toEqual({ action: "seek", to: 11 });
    expect(presentationDecision({ ...base, promotedHeld: true, sinceLastSeekMs: 100 })).toEqual({ action: "wait" });
    expect(presentationDecision({ ...base, segmented: true, expectedTime: 10.04 })).toEqual({ action: "wait" });
  });
});

describe("audio", () => {
  it("corrects drift by rate within 5 % and seeks hard only on jumps", () => {
    expect(correctedAudioRate(1, 0.05)).toBe(1);
    expect(correctedAudioRate(1, 0.5)).toBeCloseTo(1.04);
    expect(correctedAudioRate(1, 2)).toBeCloseTo(1.05);
    expect(audioNeedsHardSeek({ offBy: 0.5, userSeek: false, paused: false, sourceJump: 0.02, elapsedSec: 0.016, rate: 1 })).toBe(false);
    expect(audioNeedsHardSeek({ offBy: 0.5, userSeek: false, paused: false, sourceJump: -0.3, elapsedSec: 0.016, rate: 1 })).toBe(true);
    expect(audioNeedsHardSeek({ offBy: 0.5, userSeek: true, paused: false, sourceJump: 0, elapsedSec: 0, rate: 1 })).toBe(true);
  });

  it("plays gains above the element maximum through the gain node", () => {
    expect(audioOutput(3, false, true)).toEqual({ gain: 3, elementVolume: 1 });
    expect(audioOutput(3, false, false)).toEqual({ gain: 1, elementVolume: 1 });
    expect(audioOutput(0.4, false, false)).toEqual({ gain: 1, elementVolume: 0.4 });
    expect(audioOutput(3, true, true).gain).toBe(0);
  });
});

describe("transport and handles", () => {
  it.each([
    ["1:02.5", 62.5],
    ["75", 75],
    ["1:00:05", 100],
    ["a:b", null],
    ["1::2", null],
  ])("time %s → %s", (text, value) => {
    expect(parseMonitorTime(text, 100)).toBe(value);
  });

  it("formats minutes, seconds and hundredths", () => {
    expect(formatMonitorTime(65.3)).toBe("1:05.30");
  });

  it("snaps positions to guides and rotations to multiples of 30", () => {
    expect(snapAxis(0.509)).toEqual({ value: 0.5, guide: 0.5 });
    expect(snapAxis(0.52)).toEqual({ value: 0.52, guide: null });
    expect(snapRotation(62)).toBe(60);
    expect(snapRotation(65)).toBe(65);
    expect(snapRotation(400)).toBe(180);
    expect(stepZoom(100, 1)).toBe(125);
    expect(stepZoom(25, -1)).toBe(25);
  });
});
