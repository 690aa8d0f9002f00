import { describe, expect, it } from "vitest";
import { defaultGoal, entryEstimate, estimateGoal, levelOf, parseCustomFps, runProgress } from "./estimate";

describe("recording goal estimate", () => {
  it("2560×1440 at 480 FPS, automatic codec, balanced: the figures of a goal that is not recommended", () => {
    const e = estimateGoal(defaultGoal(480));
    expect(e.megapixels).toBeCloseTo(1769.47, 1);
    expect([e.encoderLoad, e.renderLoad, e.score, e.level]).toEqual([74, 88, 39, "not_recommended"]);
    expect(e.fileEstimate).toBe("24–56 GB / 10 分钟");
    expect(e.suggestedResolution).toBe("full-hd");
    expect(e.bottleneck).toBe("render");
    expect(e.risks.map((r) => r.id)).toEqual(["frame-budget", "render-load"]);
    expect(e.risks[0].text).toContain("2.08 ms");
  });

  it("a light goal is recommended with no outstanding risk", () => {
    const e = estimateGoal({ ...defaultGoal(60), resolution: "full-hd" });
    expect([e.score, e.level, e.headroom]).toEqual([98, "recommended", 90]);
    expect(e.risks.map((r) => r.id)).toEqual(["none"]);
  });

  it("penalises archive use and frame rates above the game's", () => {
    const e = estimateGoal({ ...defaultGoal(600), resolution: "full-hd", useCase: "archive", codec: "av1" });
    // 1244 MP/s on AV1: loads 69 and 62; penalties 20 (480+) + 8 (archive) + 24 (capped, above 515)
    expect([e.encoderLoad, e.renderLoad, e.score]).toEqual([69, 62, 44]);
    expect(e.risks.map((r) => r.id)).toEqual(["frame-budget", "above-game", "custom-fps", "archive-high"]);
    expect(e.bottleneck).toBe("both");
  });

  it.each([
    ["1001", null],
    ["0", null],
    ["2.5", null],
    [" 300 ", 300],
    ["1000", 1000],
  ])("custom frame rate %s gives %s", (text, fps) => {
    expect(parseCustomFps(text)).toBe(fps);
  });

  it("grades scores at 48, 68 and 85", () => {
    expect([47, 48, 67, 68, 84, 85].map(levelOf)).toEqual(["not_recommended", "experimental", "experimental", "cautious", "cautious", "recommended"]);
  });

  it("the entry page's estimate and run progress", () => {
    expect(entryEstimate({ resolution: "current", fps: 60 })).toEqual({ megapixels: 221, encoderLoad: 11, renderLoad: 10, score: 96, level: "recommended", suggestedFps: 60 });
    expect([runProgress(0, 10), runProgress(14, 10), runProgress(100, 10)]).toEqual([5, 50, 96]);
  });
});
