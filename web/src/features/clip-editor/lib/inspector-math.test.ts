import { describe, expect, it } from "vitest";
import { cropPosition, cropSize, durationBadge, fieldText, mediaInfoLine, moveBoundary, presetMatches, rampFromPreset, ratioText, resizeWidth, sliderShown, snapRotationValue, SPEED_RAMP_PRESETS, codecName } from "./inspector-math";

const T = { x: 0.5, y: 0.5, width: 1, height: 1, scale: 1, rotation: 0, opacity: 1 };

describe("inspector values", () => {
  it.each([
    [1606.9371322390832, 0.1, "1606.9"],
    [114.99999999999999, 0.1, "115"],
    [0.35000000000000003, 0.05, "0.35"],
    [-12.5, undefined, "-13"],
    [Number.NaN, 0.1, ""],
    ["12", 0.1, ""],
  ])("shows %s in a field of step %s as %j", (value, step, text) => {
    expect(fieldText(value, step)).toBe(text);
  });

  it("resizes the width in pixels and keeps the aspect while locked", () => {
    expect(resizeWidth(T, 3000, 1920, true)).toEqual({ width: 1.5625, height: 1.5625 });
    expect(resizeWidth({ ...T, scale: 2, height: 0.5 }, 1920, 1920, true)).toEqual({ width: 0.5, height: 0.25 });
    expect(resizeWidth(T, 3000, 1920, false)).toEqual({ width: 1.5625 });
  });

  it.each([
    [88, 90],
    [84, 84],
    [-178, -180],
    [33, 30],
    [45, 45],
  ])("rotation %s stores %s", (deg, stored) => {
    expect(snapRotationValue(deg)).toBe(stored);
  });

  it("shows the reset value for non-numbers within the slider range", () => {
    expect(sliderShown(undefined, 0, 500, 100)).toBe(100);
    expect(sliderShown(900, 0, 500, 100)).toBe(500);
  });

  it("keeps the crop inside the picture", () => {
    const narrowed = cropSize({ x: 0.3, y: 0, width: 0.5, height: 1 }, "width", 80);
    expect(narrowed.width).toBe(0.8);
    expect(narrowed.x).toBeCloseTo(0.2, 9);
    expect(cropSize({ x: 0, y: 0, width: 1, height: 1 }, "height", 2)).toEqual({ height: 0.05, y: 0 });
    expect(cropPosition({ x: 0, y: 0, width: 0.8, height: 1 }, "x", 50).x).toBeCloseTo(0.2, 9);
  });

  it("applies and recognises a speed-ramp preset, and keeps boundaries apart", () => {
    const ramp = rampFromPreset(SPEED_RAMP_PRESETS[0].points, 2, 10);
    expect(ramp).toEqual([
      { source_sec: 2, speed: 0.5 },
      { source_sec: 7.5, speed: 2 },
      { source_sec: 12, speed: 2 },
    ]);
    expect(presetMatches(SPEED_RAMP_PRESETS[0].points, ramp, 2, 10)).toBe(true);
    expect(presetMatches(SPEED_RAMP_PRESETS[1].points, ramp, 2, 10)).toBe(false);
    const impact = rampFromPreset(SPEED_RAMP_PRESETS[2].points, 2, 10);
    const moved = moveBoundary(impact, 1, 95, 2, 10);
    expect(moved[1].source_sec).toBeCloseTo(8.79, 9);
    expect(moved.map((k) => k.speed)).toEqual([1, 0.35, 1.5, 1.5]);
  });

  it.each([
    [0, ""],
    [65.239, "01:05.23"],
    [3725.5, "01:02:05.50"],
  ])("duration badge of %s", (s, text) => {
    expect(durationBadge(s)).toBe(text);
  });

  it("describes media", () => {
    expect(mediaInfoLine({ width: 1920, height: 1080, fps: 59.999 })).toBe("1920 × 1080 · 60 FPS");
    expect(mediaInfoLine({ fps: 29.97 })).toBe("29.97 FPS");
    expect(mediaInfoLine({ kind: "audio" })).toBe("音频素材");
    expect(mediaInfoLine({})).toBe("媒体信息读取中…");
    expect([codecName("h265"), codecName("opus"), codecName(null)]).toEqual(["HEVC", "OPUS", ""]);
    expect(ratioText(1920, 1080)).toBe("16:9");
    expect(ratioText(undefined, undefined)).toBe("16:9");
  });
});
