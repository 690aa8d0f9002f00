import { describe, expect, it } from "vitest";
import { translate } from "../i18n/translate";
import {
  copyText,
  exportErrorFromText,
  exportStageLabel,
  ffmpegGateMessage,
  ffmpegGateText,
  formatClock,
  formatExportError,
  frameRateCompatibility,
  isImagePath,
  normalizeSharpenAmount,
} from ".";

const zh = (key: string, params?: Record<string, unknown>) => translate("zh", key, params);

describe("export failures from prose", () => {
  it.each([
    ["", "MONTAGE_EXPORT_FAILED", {}],
    ["recorded_clip_ids 不能为空", "MONTAGE_NO_CLIPS", {}],
    ["Unknown recorded_clip ID: 42", "MONTAGE_CLIP_NOT_FOUND", { id: "42" }],
    ["片段归一化失败（clip_07.mp4）", "MONTAGE_CLIP_NORMALIZE_FAILED", { name: "clip_07.mp4" }],
    ["normalize failed: a.mp4 exit 1", "MONTAGE_CLIP_NORMALIZE_FAILED", { name: "a.mp4" }],
    ["转场时长过长", "MONTAGE_TRANSITION_TOO_LONG", {}],
    ["xfade error", "MONTAGE_TRANSITION_FAILED", {}],
    ["BGM mix failed", "MONTAGE_BGM_MIX_FAILED", {}],
    ["图片转视频失败", "MONTAGE_IMAGE_TO_VIDEO_FAILED", { name: "?" }],
    ["片段文件不存在：clip_01.mp4", "MONTAGE_CLIP_FILE_MISSING", { name: "clip_01.mp4" }],
    ["片段文件不存在：D:\\rec\\clip_01.mp4", "MONTAGE_CLIP_FILE_MISSING", { name: "D" }],
    ["片尾文件不存在", "MONTAGE_OUTRO_MISSING", {}],
    ["FFmpeg not found", "MONTAGE_FFMPEG_NOT_FOUND", {}],
    ["ffmpeg missing from PATH", "MONTAGE_FFMPEG_PATH_MISSING", {}],
    ["ffprobe crashed", "MONTAGE_FFPROBE_FAILED", {}],
    ["something odd", "MONTAGE_EXPORT_FAILED", {}],
  ])("%s → %s", (text, code, params) => {
    expect(exportErrorFromText(text)).toEqual({ code, params });
  });

  it("shows codes and known prose through the dictionary, long unknown prose as the generic text", () => {
    expect(formatExportError("MONTAGE_NO_CLIPS", zh)).toBe(zh("montage.exportErrorNoClips"));
    expect(formatExportError("片段文件不存在：clip_01.mp4", zh)).toBe(zh("montage.err.clipFileMissing", { name: "clip_01.mp4" }));
    expect(formatExportError("ffprobe crashed", zh)).toBe(zh("montage.err.ffprobeFailed", { name: zh("montage.unknownClipName") }));
    const long = "The renderer stopped because the disk went away while writing ".padEnd(200, "x");
    expect(formatExportError(long, zh)).toBe(zh("montage.exportErrorGeneric"));
    expect(formatExportError("The output folder is read-only now", zh)).toBe("The output folder is read-only now");
    expect(formatExportError("", zh)).toBe(zh("montage.exportErrorGeneric"));
  });
});

describe("frame rates and sharpening", () => {
  it("decides compatibility from the known rates", () => {
    expect(frameRateCompatibility([{ fps: 59.94 }, { frame_rate: 60 }])).toMatchObject({ compatible: true, primaryFps: 59.94, hasMixedFrameRates: false });
    expect(frameRateCompatibility([{ fps: 30 }, { fps: 60 }])).toMatchObject({ compatible: false, hasMixedFrameRates: true });
    expect(frameRateCompatibility([{ fps: 60 }, { fps: 0.5 }])).toMatchObject({ compatible: false, hasUnknownFps: true, fpsValues: [60] });
    expect(frameRateCompatibility([]).compatible).toBe(false);
  });

  it.each([
    [0.5, 0.3],
    ["abc", 0.15],
    [null, 0.15],
    [0.123, 0.12],
    [0.01, 0.1],
  ])("sharpen %s → %s", (v, out) => expect(normalizeSharpenAmount(v)).toBe(out));

  it("recognises image paths in any case", () => {
    expect(isImagePath("C:/a/INTRO.PNG")).toBe(true);
    expect(isImagePath("intro.mp4")).toBe(false);
  });
});

describe("export job texts", () => {
  it("labels stages, the fallback encoder and unknown stages", () => {
    expect(exportStageLabel({ stage: "fallback_concat" })).toBe("切换兼容编码 · 拼接主轨");
    expect(exportStageLabel({ status: "queued" })).toBe("排队中");
    expect(exportStageLabel({ stage: "warming" })).toBe("warming");
    expect(exportStageLabel({})).toBe("导出中");
  });

  it("formats clocks with hours only from one hour on", () => {
    expect(formatClock(59.9)).toBe("00:59");
    expect(formatClock(3725)).toBe("1:02:05");
  });

  it("copies through the desktop bridge first and reports failures", async () => {
    const seen: string[] = [];
    const bridge = { writeClipboardText: async (t?: string) => void seen.push(`bridge:${t}`) };
    const clipboard = { writeText: async (t: string) => void seen.push(`web:${t}`) };
    expect(await copyText("a", { bridge, clipboard })).toBe(true);
    expect(await copyText("b", { clipboard })).toBe(true);
    expect(await copyText("", { clipboard })).toBe(false);
    expect(await copyText("c", { clipboard: { writeText: () => Promise.reject(new Error("denied")) } })).toBe(false);
    expect(seen).toEqual(["bridge:a", "web:b"]);
  });
});

describe("the FFmpeg gate", () => {
  it.each([
    ["a reason code and the backend's sentence: the code's text, and its words as the advice", "not_configured", "FFmpeg is not installed (Debian: apt-get install ffmpeg)", "montage.ffmpegGateNotConfigured"],
    ["a code without a sentence: the general advice", "path_not_found", undefined, "montage.ffmpegGatePathNotFound"],
    ["nothing: the generic texts", undefined, "  ", "montage.ffmpegGateNotReady"],
  ])("%s", (_n, reason, message, subtitleKey) => {
    expect(ffmpegGateText(reason, zh)).toBe(zh(subtitleKey));
    expect(ffmpegGateMessage(message, zh)).toBe(message?.trim() ? message : zh("montage.ffmpegGateMessage"));
  });
});
