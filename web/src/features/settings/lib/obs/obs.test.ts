import { describe, expect, it } from "vitest";
import { calibrationRows, canFix, issueCount, obsStatusHasIssues, type ObsStatus } from "./calibration";
import { encoderDisplayName, isEncoderSet, isHardwareEncoder } from "./encoder-display";

describe("encoder naming", () => {
  it.each([
    [undefined, "Unknown"],
    [" None ", "Unknown"],
    ["stream", "Unknown"],
    ["jim_nvenc", "NVIDIA NVENC H.264"],
    ["jim_hevc_nvenc", "NVIDIA NVENC HEVC"],
    ["ffmpeg_h265_nvenc", "NVIDIA NVENC HEVC"],
    ["jim_av1_nvenc", "NVIDIA NVENC AV1"],
    ["obs_qsv11_av1", "Intel QSV AV1"],
    ["obs_qsv11", "Intel QSV H.264"],
    ["h265_texture_amf", "AMD AMF HEVC"],
    ["amd_something", "AMD AMF H.264"],
    ["obs_x264", "x264"],
    ["Apple VT", "Apple VT"],
  ])("%s reads %s", (id, name) => {
    expect(encoderDisplayName(id)).toBe(name);
  });

  it("tells set and hardware encoders apart", () => {
    expect([isEncoderSet("null"), isEncoderSet("obs_x264"), isHardwareEncoder("obs_x264"), isHardwareEncoder("AMD_HEVC")]).toEqual([false, true, false, true]);
  });
});

const good: ObsStatus = {
  obs_connected: true,
  monitor: { width: 2560, height: 1440 },
  video: { base_width: 2560, base_height: 1440, output_width: 2560, output_height: 1440 },
  scene: { dedicated_scene_exists: true, capture_source_exists: true, source_fit_to_canvas: true },
  recording: { output_mode: "Simple", encoder: "jim_nvenc", recommended_encoder: { id: "jim_nvenc", label: "NVENC" }, stream_encoder: "jim_nvenc", format: "hybrid_mp4", rec_quality: "HQ", output_path: "D:\\Rec" },
};
const withRec = (rec: ObsStatus["recording"]): ObsStatus => ({ ...good, recording: { ...good.recording, ...rec } });
const state = (s: ObsStatus, id: string) => calibrationRows(s).find((r) => r.id === id)!;

describe("calibration rows", () => {
  it("count no issue for a good setup; the output folder is information only", () => {
    const rows = calibrationRows(good);
    expect(rows.map((r) => r.id)).toEqual(["canvas", "output", "scene", "capture", "stretch", "outputMode", "encoder", "format", "quality", "outputDir"]);
    expect(issueCount(rows)).toBe(0);
    expect(canFix(true, rows)).toBe(false);
    expect(state(good, "outputDir")).toMatchObject({ state: "info", path: "D:\\Rec" });
  });

  it("a software encoder with a recommendation is an advisory issue that fixes only with a hardware streaming encoder", () => {
    const hw = withRec({ encoder: "obs_x264", stream_encoder: "jim_nvenc" });
    const sw = withRec({ encoder: "obs_x264", stream_encoder: "obs_x264" });
    expect(state(hw, "encoder")).toMatchObject({ state: "issue", advisory: true, issue: { key: "obscfg.encoderRecommendationIssue", params: { current: "x264", recommended: "NVENC" } } });
    expect([issueCount(calibrationRows(hw)), canFix(true, calibrationRows(hw))]).toEqual([1, true]);
    expect([issueCount(calibrationRows(sw)), canFix(true, calibrationRows(sw))]).toEqual([1, false]);
    expect(canFix(false, calibrationRows(hw))).toBe(false);
  });

  it("skips dependent rows and the quality row in Advanced mode", () => {
    const noScene: ObsStatus = { ...good, scene: { dedicated_scene_exists: false, capture_source_exists: false } };
    expect(["scene", "capture", "stretch"].map((id) => state(noScene, id).state)).toEqual(["issue", "skip", "skip"]);
    const advanced = withRec({ output_mode: "Advanced", rec_quality: "Stream" });
    expect([state(advanced, "outputMode").state, state(advanced, "quality").state]).toEqual(["issue", "skip"]);
    expect(issueCount(calibrationRows(advanced))).toBe(1);
  });

  it("names the monitor size in a resolution issue, '?' when unknown", () => {
    const off: ObsStatus = { ...good, monitor: {}, video: { base_width: 1920, base_height: 1080 } };
    expect(state(off, "canvas")).toMatchObject({ value: "1920×1080", state: "issue", issue: { params: { w: "?", h: "?" } } });
    expect(state(off, "output").value).toBe("?×?");
  });
});

describe("guide summary", () => {
  it.each([
    ["good setup", good, false],
    ["fragmented MP4", withRec({ format: "fragmented_mp4" }), true],
    ["software while a hardware encoder is recommended", withRec({ encoder: "obs_x264" }), true],
    ["software with a software recommendation", withRec({ encoder: "obs_x264", recommended_encoder: { id: "obs_x264", label: "x264" } }), false],
    ["quality Stream", withRec({ rec_quality: "Stream" }), true],
    ["Advanced output", withRec({ output_mode: "Advanced" }), true],
  ])("%s", (_n, status, issues) => {
    expect(obsStatusHasIssues(status)).toBe(issues);
  });
});
