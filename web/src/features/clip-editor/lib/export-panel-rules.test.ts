import { describe, expect, it } from "vitest";
import { canExport, encoderProbeText, frameBlendBlock, frameBlendSources, historyFileName, historyStatusWord, outputValues, rangeEdits, selectionSpan, sizeFromInput } from "./export-panel-rules";
import { looseBody } from "../../../test-support/loose-body";

const ready = { clipCount: 1, dir: "", hint: "D:/Media/exports/snipline", filename: "Final cut", rangeValid: true, width: 1920, height: 1080 };

describe("export panel rules", () => {
  it("reads output values within their limits and falls back for unknown encoders and tiers", () => {
    expect(outputValues({ width: 100, height: 99999, fps: 0, encoder: "hevc_magic", encoder_tier: "turbo" })).toMatchObject({ width: 320, height: 4320, fps: 1, encoder: "auto", tier: "quality", sharpenAmount: 0.15 });
    expect(outputValues(null)).toMatchObject({ width: 1920, height: 1080, fps: 60, tweenforge: false });
    expect([sizeFromInput("", 320, 7680, 1920), sizeFromInput("abc", 320, 7680, 1920), sizeFromInput("99999", 320, 7680, 1920)]).toEqual([1920, 1920, 7680]);
  });

  it.each([
    ["ready with only a folder hint", {}, true],
    ["an odd width", { width: 1921 }, false],
    ["an even width", { width: 1922 }, true],
    ["no exportable clip", { clipCount: 0 }, false],
    ["neither folder nor hint", { hint: "" }, false],
    ["a blank file name", { filename: "  " }, false],
    ["an invalid range", { rangeValid: false }, false],
  ])("can export: %s", (_name, over, expected) => {
    expect(canExport({ ...ready, ...over })).toBe(expected);
  });

  it("edits a custom range inside a 20-second timeline", () => {
    const r = rangeEdits(20);
    expect(r.setStart(25, 10)).toEqual({ range_mode: "custom", range_start_sec: 19.9, range_end_sec: 20 });
    expect(r.setStart(5, 3).range_end_sec).toBeCloseTo(5.1, 6);
    expect(r.setEnd(NaN, 4)).toEqual({ range_mode: "custom", range_end_sec: 20 });
    expect(r.setBoth(-3, 2)).toEqual({ range_mode: "custom", range_start_sec: 0, range_end_sec: 2 });
  });

  it("takes the selection span from the earliest start to the latest end", () => {
    const body = looseBody({
      tracks: [{ id: "v1", type: "video", clips: [{ id: "a", timeline_start: 2, trim_in: 0, trim_out: 3 }, { id: "b", timeline_start: 8, trim_in: 1, trim_out: 2 }] }],
      overlays: [{ id: "o", timeline_start: 10, duration: 4 }],
    });
    expect(selectionSpan(body, ["a", "o"])).toEqual({ start: 2, end: 14 });
    expect(selectionSpan(body, [])).toBeNull();
    expect(selectionSpan(body, ["missing"])).toBeNull();
  });

  it("says why frame blending is blocked: no runtime, an unknown rate, no items, mixed rates", () => {
    const body = looseBody({
      tracks: [
        { id: "v1", type: "video", clips: [{ id: "r", source_type: "recorded_clip", source_id: 4 }, { id: "f", source_type: "file", meta: { kind: "video", asset_id: 7 } }, { id: "i", source_type: "file", meta: { kind: "image" } }] },
        { id: "a1", type: "audio", clips: [{ id: "m", source_type: "file", meta: { kind: "video" } }] },
      ],
      overlays: [{ id: "w", type: "image", meta: { kind: "webm", fps: 30 } }],
    });
    const sources = frameBlendSources(body, { "4": { fps: 60 } }, (id) => (id === 7 ? 30 : null));
    expect(sources).toEqual([{ fps: 60 }, { fps: 30 }, { fps: 30 }]);
    expect(frameBlendBlock(false, sources)).toBe("unavailable");
    expect(frameBlendBlock(true, sources)).toBe("mixedFps");
    expect(frameBlendBlock(true, [{ fps: 60 }, { fps: null }])).toBe("unknownFps");
    expect(frameBlendBlock(true, [])).toBe("unknownFps");
    expect(frameBlendBlock(true, [{ fps: 60 }, { fps: 60 }])).toBeNull();
  });

  it("summarises the encoder probe and names history entries", () => {
    expect(encoderProbeText({ selected: "h264_nvenc", hw: [{ codec: "h264_nvenc", probe_ok: true }, { codec: "h264_amf", probe_ok: false }], libx264_available: false })).toEqual({ selected: "NVIDIA NVENC", line: "NVENC ✓ · AMF × · x264 ×" });
    expect(encoderProbeText({ selected: "none", hw: [] }).selected).toBe("无可用编码器");
    expect([historyStatusWord("running"), historyStatusWord("paused"), historyStatusWord("")]).toEqual(["导出中", "paused", "-"]);
    expect(historyFileName({ output_path: "D:\\Out\\final.mp4" })).toBe("final.mp4");
    expect(historyFileName({ export_id: "e7" })).toBe("export-e7");
  });
});
