import { describe, expect, it } from "vitest";
import { defaultExportDir, editExportRange, evenResolutionProblem, exportFilename, exportRange, joinOutputPath } from "./export-rules";
import { packagingBundleBody, colorGradeBody } from "./style-presets";
import { looseBody } from "../../../test-support/loose-body";

describe("export rules", () => {
  it("refuses odd or missing sizes", () => {
    expect(evenResolutionProblem({ width: 1921, height: 1080 })).toEqual({ code: "SNIPLINE_EXPORT_RESOLUTION_INVALID", params: { width: 1921, height: 1080 } });
    expect(evenResolutionProblem({ width: 1920, height: 1080 })).toBeNull();
  });

  it("names the file from the project when none is typed", () => {
    expect(exportFilename({ filename: "" }, "A/B: final?")).toBe("A_B_ final_.mp4");
    expect(exportFilename({ filename: "cut.MP4" }, "x")).toBe("cut.MP4");
    expect(exportFilename({}, "   ")).toBe("snipline.mp4");
  });

  it("takes the default folder from the first playable clip", () => {
    const body = { output: { dir: "" }, tracks: [{ id: "v1", type: "video", clips: [{ source_type: "file", file_path: "D:\\rec\\clip1.mp4" }] }] };
    expect(defaultExportDir(looseBody(body))).toBe("D:/rec/exports/snipline");
    expect(defaultExportDir(looseBody({ ...body, output: { dir: "E:\\out\\" } }))).toBe("E:\\out");
    const recorded = looseBody({ tracks: [{ id: "v1", type: "video", clips: [{ source_type: "recorded_clip", source_id: 4 }] }] });
    expect(defaultExportDir(recorded, { "4": { _raw: { output_path: "C:/r/4.mp4" } } })).toBe("C:/r/exports/snipline");
    expect(joinOutputPath("D:\\x\\", "a.mp4")).toBe("D:\\x\\a.mp4");
    expect(joinOutputPath("", "a.mp4")).toBe("");
  });

  it("validates and edits custom ranges", () => {
    expect(exportRange({ range_mode: "custom", range_start_sec: 10, range_end_sec: 10.04 }, 60).rangeValid).toBe(false);
    expect(exportRange({ range_mode: "custom", range_start_sec: 10, range_end_sec: 10.04 }, 60).rangeEndSec).toBeCloseTo(10.1);
    expect(exportRange({ range_mode: "custom", range_start_sec: 10, range_end_sec: 10.2 }, 60)).toMatchObject({ rangeValid: true, rangeEndSec: 10.2 });
    expect(editExportRange({ range_mode: "full" }, 30, 40, "start")).toEqual({ range_mode: "custom", range_start_sec: 29.9, range_end_sec: 30 });
    expect(editExportRange({ range_mode: "custom", range_start_sec: 5, range_end_sec: 20 }, 30, 2, "end")).toEqual({ range_mode: "custom", range_start_sec: 5, range_end_sec: 5.1 });
  });
});

describe("style preset bodies", () => {
  it("a packaging bundle without text overlays has no text styles", () => {
    const body = looseBody({ tracks: [], overlays: [], audio: { master_volume: 3, bgm: null } });
    expect(packagingBundleBody(body)).toMatchObject({ text_styles: [], audio_mix: { master_volume: 2, bgm: null }, transition_rhythm: { default_type: "fade", default_duration_sec: 0.4 } });
  });

  it("takes the colour grade from the selection, else from the first coloured recording on V1", () => {
    const body = looseBody({
      tracks: [{ id: "v1", type: "video", clips: [{ id: "a", source_type: "recorded_clip" }, { id: "b", source_type: "recorded_clip", color: { brightness: 300 } }, { id: "c", source_type: "file", color: { contrast: 5 } }] }],
    });
    expect(colorGradeBody(body)).toEqual({ brightness: 100, contrast: 0, saturation: 0, filter_preset: null, apply_to: "v1_main" });
    expect(colorGradeBody(body, "c").contrast).toBe(5);
  });
});
