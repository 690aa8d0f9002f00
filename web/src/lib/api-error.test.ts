import { describe, expect, it } from "vitest";
import { errorCodeText, formatAnalysisError, formatApiError, formatApiErrorWithCode, isServiceUnreachable, needsConfigRestore, recordingBlockedSubtitleKey, unavailableReason } from "./api-error";
import { ERROR_CODES, errorCodeKeys } from "./error-codes";
import { enDictionary, zhDictionary } from "./i18n/dictionaries";
import { translate } from "./i18n/translate";

const en = (key: string, params?: Record<string, unknown>) => translate("en", key, params);
const zh = (key: string, params?: Record<string, unknown>) => translate("zh", key, params);
const answer = (detail: unknown, extra: Record<string, unknown> = {}) => ({ message: "Request failed with status code 400", response: { status: 400, data: { detail } }, ...extra });
// What the HTTP client rejects with when nothing answered (the backend is not running).
const noAnswer = (code = "ERR_NETWORK") => ({ isAxiosError: true, code, message: "Network Error", request: {} });
const refused = (detail: unknown, unavailable: unknown = true) => ({ isAxiosError: true, message: "Request failed with status code 503", response: { status: 503, data: { detail, unavailable } } });

// The backend's error codes and the dictionary key of each, in table order.
const EXPECTED_KEYS: [string, string][] = [
  ["RECORDING_DEMO_PATH_EMPTY", "api.err.recordingDemoPathEmpty"], ["RECORDING_DEMO_NOT_FOUND", "api.err.recordingDemoNotFound"],
  ["RECORDING_CS2_PATH_MISSING", "api.err.recordingCs2PathMissing"], ["RECORDING_CS2_RUNNING", "api.err.recordingCs2Running"],
  ["RECORDING_CONFIG_RESTORE_REQUIRED", "app.recordBlockedConfigNotRestored"], ["RECORDING_OBS_CONNECT_FAIL", "api.err.recordingObsConnectFail"],
  ["RECORDING_ALREADY_RUNNING", "api.err.recordingAlreadyRunning"], ["RECORDING_GSI_NOT_READY", "api.err.recordingGsiNotReady"],
  ["RECORDING_FAILED", "api.err.recordingFailed"], ["DEMO_PLAYBACK_CS2_RUNNING", "api.err.demoPlaybackCs2Running"],
  ["DEMO_PLAYBACK_BUSY", "api.err.demoPlaybackBusy"], ["DEMO_PLAYBACK_CS2_PATH_MISSING", "api.err.demoPlaybackCs2PathMissing"],
  ["DEMO_PLAYBACK_DEMO_NOT_FOUND", "api.err.demoPlaybackDemoNotFound"], ["DEMO_PLAYBACK_POV_FAILED", "api.err.demoPlaybackPovFailed"],
  ["DEMO_PLAYBACK_LAUNCH_FAILED", "api.err.demoPlaybackLaunchFailed"], ["DEMO_FILE_NOT_FOUND", "api.err.demoFileNotFound"],
  ["DEMO_INVALID_EXTENSION", "api.err.demoInvalidExtension"], ["DEMO_PREPARE_FAILED", "api.err.demoPrepareFailed"],
  ["DEMO_INSPECTION_TIMEOUT", "api.err.demoInspectionTimeout"], ["DEMO_INSPECTION_FAILED", "api.err.demoInspectionFailed"],
  ["DEMO_ANALYSIS_TIMEOUT", "api.err.demoAnalysisTimeout"], ["DEMO_ANALYSIS_FAILED", "api.err.demoAnalysisFailed"],
  ["DEMO_ANALYSIS_EMPTY", "api.err.demoAnalysisEmpty"], ["DEMO_ANALYSIS_SAVE_FAILED", "api.err.demoAnalysisSaveFailed"],
  ["CS2_RUNNING", "app.restoreBlockedCs2Running"], ["CONFIG_RESTORE_OK", "app.playerConfigRestored"],
  ["CONFIG_RESTORE_NOT_NEEDED", "playercfg.okTitle"], ["CONFIG_RESTORE_PARTIAL", "app.playerConfigRestorePartial"],
  ["CONFIG_NO_MANIFEST", "api.err.configNoManifest"], ["CONFIG_OPEN_DIR_FAIL", "app.openDirManual"],
  ["MONTAGE_EXPORT_FAILED", "montage.exportErrorGeneric"], ["MONTAGE_COMMAND_LINE_TOO_LONG", "montage.err.commandLineTooLong"],
  ["MONTAGE_NO_CLIPS", "montage.exportErrorNoClips"], ["MONTAGE_PROJECT_NOT_FOUND", "montage.err.projectNotFound"],
  ["MONTAGE_CLIP_NOT_FOUND", "montage.err.clipNotFound"], ["MONTAGE_CLIP_ALREADY_DELETED", "montage.err.clipAlreadyDeleted"],
  ["MONTAGE_FFMPEG_NOT_FOUND", "montage.err.ffmpegNotFound"], ["MONTAGE_FFMPEG_PATH_MISSING", "montage.err.ffmpegPathMissing"],
  ["MONTAGE_FFMPEG_NOT_RUNNABLE", "montage.err.ffmpegNotRunnable"], ["MONTAGE_SHARPEN_REQUIRES_TWEENFORGE_015", "montage.sharpenUnavailable"],
  ["MONTAGE_TWEENFORGE_REQUIRED", "montage.err.tweenforgeRequired"], ["MONTAGE_TWEENFORGE_FAILED", "montage.err.tweenforgeFailed"],
  ["MONTAGE_TWEENFORGE_TIMEOUT", "montage.err.tweenforgeTimeout"], ["MONTAGE_TWEENFORGE_SOURCE_FPS_REQUIRED", "montage.err.tweenforgeSourceFpsRequired"],
  ["MONTAGE_TWEENFORGE_MIXED_SOURCE_FPS", "montage.err.tweenforgeMixedSourceFps"], ["MONTAGE_FFPROBE_NOT_FOUND", "montage.err.ffprobeNotFound"],
  ["MONTAGE_FFPROBE_VERSION_MISMATCH", "montage.err.ffprobeVersionMismatch"], ["MONTAGE_FFPROBE_FAILED", "montage.err.ffprobeFailed"],
  ["MONTAGE_FFMPEG_SOURCE_COMPATIBILITY", "montage.err.ffmpegSourceCompatibility"], ["MONTAGE_FFMPEG_ENCODER_COMPATIBILITY", "montage.err.ffmpegEncoderCompatibility"],
  ["MONTAGE_HARDWARE_ENCODER_FAILED", "montage.err.hardwareEncoderFailed"], ["MONTAGE_ENCODER_ALL_FAILED", "montage.err.encoderAllFailed"],
  ["MONTAGE_OUTPUT_PATH_EMPTY", "montage.err.outputPathEmpty"], ["MONTAGE_OUTPUT_PATH_NOT_ABSOLUTE", "montage.err.outputPathNotAbsolute"],
  ["MONTAGE_OUTPUT_NOT_MP4", "montage.err.outputNotMp4"], ["MONTAGE_OUTPUT_PATH_INVALID", "montage.err.outputPathInvalid"],
  ["MONTAGE_OUTPUT_PARENT_CREATE_FAILED", "montage.err.outputParentCreateFailed"], ["MONTAGE_OUTPUT_DIR_NOT_FOLDER", "montage.err.outputDirNotFolder"],
  ["MONTAGE_OUTPUT_NAME_EXHAUSTED", "montage.err.outputNameExhausted"], ["MONTAGE_OUTPUT_SPACE_CHECK_FAILED", "montage.err.outputSpaceCheckFailed"],
  ["MONTAGE_OUTPUT_DISK_FULL", "montage.err.outputDiskFull"], ["MONTAGE_OUTPUT_NOT_PLAYABLE", "montage.err.outputNotPlayable"],
  ["MONTAGE_OUTPUT_INCOMPLETE", "montage.err.outputIncomplete"], ["MONTAGE_CLIPS_EMPTY", "montage.exportErrorNoClips"],
  ["MONTAGE_CLIP_FILE_MISSING", "montage.err.clipFileMissing"], ["MONTAGE_SOURCE_NOT_READABLE", "montage.err.sourceNotReadable"],
  ["MONTAGE_EXPORT_INTERRUPTED", "montage.err.exportInterrupted"], ["SNIPLINE_EXPORT_INTERRUPTED", "montage.err.exportInterrupted"],
  ["SNIPLINE_EXPORT_RESOLUTION_INVALID", "snipline.exportResolutionInvalid"], ["MONTAGE_INTRO_MISSING", "montage.err.introMissing"],
  ["MONTAGE_OUTRO_MISSING", "montage.err.outroMissing"], ["MONTAGE_BGM_MISSING", "montage.err.bgmMissing"],
  ["MONTAGE_CLIP_NORMALIZE_FAILED", "montage.err.clipNormalizeFailed"], ["MONTAGE_TRANSITION_TOO_LONG", "montage.err.transitionTooLong"],
  ["MONTAGE_TRANSITION_FAILED", "montage.err.transitionFailed"], ["MONTAGE_CONCAT_FAILED", "montage.err.concatFailed"],
  ["MONTAGE_FINALIZE_FAILED", "montage.err.finalizeFailed"], ["MONTAGE_BGM_MIX_FAILED", "montage.err.bgmMixFailed"],
  ["MONTAGE_IMAGE_TO_VIDEO_FAILED", "montage.err.imageToVideoFailed"], ["MONTAGE_FIRST_CLIP_NO_RESOLUTION", "montage.err.firstClipNoResolution"],
  ["MONTAGE_RADAR_PARSE_MISSING", "montage.err.radarParseMissing"], ["MONTAGE_RADAR_BAKE_FAILED", "montage.err.radarBakeFailed"],
  ["MONTAGE_RADAR_IMAGE_MISSING", "montage.err.radarImageMissing"], ["RADAR_IMAGE_MISSING", "montage.err.radarImageMissing"],
];

describe("errorCodeKeys", () => {
  it("has the 84 codes in table order", () => {
    expect(EXPECTED_KEYS).toHaveLength(84);
    expect([...ERROR_CODES]).toEqual(EXPECTED_KEYS.map(([code]) => code));
  });

  it.each(EXPECTED_KEYS)("%s → %s, present in both dictionaries", (code, key) => {
    expect(errorCodeKeys[code]).toBe(key);
    expect(zhDictionary[key], `zh ${key}`).toBeTypeOf("string");
    expect(enDictionary[key], `en ${key}`).toBeTypeOf("string");
  });

  it.each([
    ["RECORDING_CS2_RUNNING", {}, "CS2 正在运行，请先关闭 CS2 再开始录制。", "CS2 is running. Please close CS2 before starting a recording."],
    ["RECORDING_OBS_CONNECT_FAIL", { err: "refused" }, "无法连接 OBS：refused。请在开始录制前确认 OBS 已运行且 WebSocket 配置正确。", "Cannot connect to OBS: refused. Ensure OBS is running and WebSocket settings are correct before recording."],
    ["RECORDING_DEMO_NOT_FOUND", { path: "C:\\a.dem" }, "未找到 Demo 文件：C:\\a.dem", "Demo file not found: C:\\a.dem"],
    ["DEMO_INSPECTION_TIMEOUT", {}, "读取 Demo 信息超时，已自动跳过。你可以稍后单独重试。", "Reading Demo information timed out, so this file was skipped. You can retry it separately later."],
    ["DEMO_ANALYSIS_TIMEOUT", {}, "分析耗时超过安全上限，已停止这个 Demo 并继续处理其他文件。", "Analysis exceeded the safe time limit. This Demo was stopped and the remaining files will continue."],
    ["DEMO_ANALYSIS_FAILED", {}, "这个 Demo 无法完成分析，已自动跳过；其他 Demo 不受影响。", "This Demo could not be analyzed and was skipped. Other Demos are unaffected."],
    ["CONFIG_RESTORE_NOT_NEEDED", {}, "配置文件状态正常", "Config file status: OK"],
    ["MONTAGE_CLIP_NOT_FOUND", { id: 7 }, "素材库中找不到片段 #7，请刷新列表后重试。", "Clip #7 was not found in the library — refresh the list and try again."],
    ["MONTAGE_FFPROBE_FAILED", { name: "a.mp4" }, "无法读取片段「a.mp4」的视频信息，请确认该文件未损坏且可正常播放。", 'Could not read video metadata for "a.mp4" — make sure the file is not corrupt and plays normally.'],
    ["MONTAGE_OUTPUT_DISK_FULL", { required_gb: 12, free_gb: 3 }, "目标磁盘空间不足：预计至少需要 12 GB，当前可用 3 GB。", "Not enough free space: about 12 GB is required and 3 GB is available."],
    ["SNIPLINE_EXPORT_RESOLUTION_INVALID", { width: 1921, height: 1080 }, "导出宽度和高度必须为正偶数（当前 1921 × 1080）。请修改分辨率后再导出。", "Export width and height must both be positive even integers (currently 1921 × 1080). Change the resolution before exporting."],
  ])("%s has the quoted texts", (code, params, zhText, enText) => {
    expect(errorCodeText(code, zh, params)).toBe(zhText);
    expect(errorCodeText(code, en, params)).toBe(enText);
  });
});

describe("formatApiError", () => {
  it.each([
    ["own translation key first", { translationKey: "common.requestFail", ...answer("ignored") }, "Request failed"],
    ["mapped code with params", answer({ code: "RECORDING_DEMO_NOT_FOUND", params: { path: "x.dem" } }), "Demo file not found: x.dem"],
    ["code whose clip name is blank", answer({ code: "MONTAGE_FFPROBE_FAILED", params: {} }), 'Could not read video metadata for "Untitled clip" — make sure the file is not corrupt and plays normally.'],
    ["text detail", answer("Demo is locked"), "Demo is locked"],
    ["list: msg texts and JSON of the rest, one space", answer([{ msg: "field required" }, { loc: ["body", "ids"] }]), 'field required {"loc":["body","ids"]}'],
    ["list element with a numeric msg", answer([{ msg: 42 }]), "42"],
    ["unmapped code with a message", answer({ code: "SOMETHING_NEW", message: "Backend says no" }), "Backend says no"],
    ["unmapped code without a message", answer({ code: "SOMETHING_NEW" }), '{"code":"SOMETHING_NEW"}'],
    ["a plain error's message", { message: "Network Error" }, "Network Error"],
    ["no answer at all: the service is not running", noAnswer(), "The analysis service is not running."],
    ["a refusal of a feature not offered here: its code's text", refused({ code: "RECORDING_OBS_CONNECT_FAIL", params: { err: "OBS is not available to this backend" }, message: "x" }), "Cannot connect to OBS: OBS is not available to this backend. Ensure OBS is running and WebSocket settings are correct before recording."],
    ["nothing at all: the fallback", {}, "fallback text"],
    ["not even an object", null, "fallback text"],
  ])("%s", (_name, error, expected) => {
    expect(formatApiError(error, en, "fallback text")).toBe(expected);
  });

  it("prefers the fallback to the client's own message when asked to", () => {
    const bare = { message: "Request failed with status code 500", response: { status: 500, data: {} } };
    expect(formatApiError(bare, en, "Could not connect", { transportMessage: false })).toBe("Could not connect");
    expect(formatApiError(bare, en, "Could not connect")).toBe("Request failed with status code 500");
    expect(formatApiError(answer({ message: "disk full", code: "X" }), en, "f", { transportMessage: false })).toBe("disk full");
    expect(formatApiError({ message: "timeout of 10ms exceeded" }, en, undefined, { transportMessage: false })).toBe("timeout of 10ms exceeded");
  });

  it("keeps a list element whose JSON fails as plain text", () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(formatApiError(answer([cyclic]), en)).toBe("[object Object]");
  });

  it("reports the answer's code beside the text", () => {
    expect(formatApiErrorWithCode(answer({ code: "CS2_RUNNING" }), en)).toEqual({
      text: "CS2 is running. Please close CS2 before restoring the config.",
      code: "CS2_RUNNING",
    });
    expect(formatApiErrorWithCode(answer("plain"), en).code).toBeNull();
  });
});

describe("formatAnalysisError", () => {
  it.each([
    ["client time limit (ECONNABORTED)", { code: "ECONNABORTED", message: "timeout of 255000ms exceeded" }, "api.err.demoAnalysisTimeout"],
    ["failure record with a code", { id: 3, filename: "a.dem", code: "DEMO_INSPECTION_TIMEOUT" }, "api.err.demoInspectionTimeout"],
    ["failure record with params", { code: "DEMO_FILE_NOT_FOUND", params: { path: "D:\\x.dem" } }, "api.err.demoFileNotFound"],
    ["inspection error code", { inspection_error: { code: "DEMO_PREPARE_FAILED" } }, "api.err.demoPrepareFailed"],
    ["transport code does not hide the answer's code", { code: "ERR_BAD_RESPONSE", ...answer({ code: "DEMO_ANALYSIS_EMPTY" }) }, "api.err.demoAnalysisEmpty"],
    ["unmapped code", { code: "WHATEVER" }, "api.err.demoAnalysisFailed"],
    ["no code", {}, "api.err.demoAnalysisFailed"],
    ["no answer: no verdict on the demo", noAnswer(), "api.serviceNotRunning"],
  ])("%s", (_name, error, key) => {
    expect(formatAnalysisError(error, en)).toBe(en(key, (error as { params?: Record<string, unknown> }).params));
  });
});

describe("the state of the service and of a feature", () => {
  it("tells a backend that is not running from one that answered, a cancel or a time-out", () => {
    expect(isServiceUnreachable(noAnswer())).toBe(true);
    expect(isServiceUnreachable(new TypeError("Failed to fetch"))).toBe(true);
    expect(isServiceUnreachable(noAnswer("ERR_CANCELED"))).toBe(false);
    expect(isServiceUnreachable(noAnswer("ECONNABORTED"))).toBe(false);
    expect(isServiceUnreachable({ ...noAnswer(), response: { status: 502, data: {} } })).toBe(false);
    expect(isServiceUnreachable(new Error("boom"))).toBe(false);
  });

  it("reads the backend's words of a feature it does not offer, and nothing for other failures", () => {
    expect(unavailableReason(refused("The tactical coach is not available in this backend."))).toBe("The tactical coach is not available in this backend.");
    expect(unavailableReason(refused({ code: "RECORDING_CS2_PATH_MISSING", params: {}, message: "No game here." }))).toBe("No game here.");
    expect(unavailableReason(refused({ code: "X" }))).toBe("");
    expect(unavailableReason(refused("The analysis was stopped", false))).toBeNull();
    expect(unavailableReason({ response: { status: 503, data: { detail: "busy" } } })).toBeNull();
    expect(unavailableReason(noAnswer())).toBeNull();
  });
});

describe("recording blocked subtitles", () => {
  it.each([
    ["the code wins over the words", "分辨率", "RECORDING_GSI_NOT_READY", "dialog.recordBlockedSubGsi"],
    ["resolution words", "Launch resolution is missing", null, "dialog.recordBlockedSubResolution"],
    ["aspect ratio", "所选屏幕比例不支持", null, "dialog.recordBlockedSubResolution"],
    ["GSI words", "game did not enter the match", null, "dialog.recordBlockedSubGsi"],
    ["CS2 with 退出", "CS2 已退出", null, "dialog.recordBlockedSubRunning"],
    ["cs2 running in English", "cs2 is still running", null, "dialog.recordBlockedSubRunning"],
    ["already recording", "a job is already in progress", null, "dialog.recordBlockedSubAlreadyRecording"],
    ["restore config", "Please restore the player config", null, "dialog.recordBlockedSubConfigRestore"],
    ["nothing matches", "mystery", null, "dialog.recordBlockedSubDefault"],
  ])("%s", (_name, message, code, key) => {
    expect(recordingBlockedSubtitleKey(message, code)).toBe(key);
  });

  it("needs a config restore by code or by words", () => {
    expect(needsConfigRestore("", "CONFIG_RESTORE_REQUIRED")).toBe(true);
    expect(needsConfigRestore("玩家配置尚未恢复", null)).toBe(true);
    expect(needsConfigRestore("OBS refused", "RECORDING_OBS_CONNECT_FAIL")).toBe(false);
  });
});
