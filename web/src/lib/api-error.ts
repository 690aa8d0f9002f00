// Turns a failed request (or a backend failure record) into a user-facing text.
import type { TranslateFn } from "./i18n/translate";
import { errorCodeKeys, hasErrorCode, recordingBlockedSubtitleKeys } from "./error-codes";
import { isRecord } from "./api/narrow";

type Params = Record<string, unknown>;

export function parseErrorDetail(detail: unknown): { code: string | null; params: Params } {
  if (!isRecord(detail)) return { code: null, params: {} };
  return {
    code: typeof detail.code === "string" ? detail.code : null,
    params: isRecord(detail.params) ? detail.params : {},
  };
}

const NAMED_CLIP_CODES = new Set(["MONTAGE_FFPROBE_FAILED", "MONTAGE_FFMPEG_SOURCE_COMPATIBILITY"]);

export function errorCodeText(code: unknown, translate: TranslateFn, params: Params = {}): string | null {
  if (!hasErrorCode(code)) return null;
  let filled = params;
  if (NAMED_CLIP_CODES.has(code)) {
    const name = params.name;
    if (name === undefined || name === null || String(name).trim() === "") {
      filled = { ...params, name: translate("montage.unknownClipName") };
    }
  }
  return translate(errorCodeKeys[code], filled);
}

function responseDetail(error: unknown): unknown {
  if (!isRecord(error)) return undefined;
  const response = error.response;
  if (!isRecord(response)) return undefined;
  const data = response.data;
  return isRecord(data) ? data.detail : undefined;
}

function asJson(value: unknown): string {
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

export function formatApiError(error: unknown, translate: TranslateFn, fallback?: string): string {
  if (isRecord(error) && typeof error.translationKey === "string" && error.translationKey) {
    return translate(error.translationKey);
  }
  const detail = responseDetail(error);
  const parsed = parseErrorDetail(detail);
  const coded = errorCodeText(parsed.code, translate, parsed.params);
  if (coded !== null) return coded;
  if (typeof detail === "string") return detail;
  if (Array.isArray(detail)) {
    return detail
      .map((item) => (isRecord(item) && item.msg !== undefined && item.msg !== null ? String(item.msg) : asJson(item)))
      .join(" ");
  }
  if (isRecord(detail)) return typeof detail.message === "string" ? detail.message : asJson(detail);
  if (isRecord(error) && typeof error.message === "string" && error.message) return error.message;
  return fallback ?? "";
}

export function formatApiErrorWithCode(error: unknown, translate: TranslateFn, fallback?: string) {
  return { text: formatApiError(error, translate, fallback), code: parseErrorDetail(responseDetail(error)).code };
}

// The client's own time limit yields DEMO_ANALYSIS_TIMEOUT. Of the other candidate codes
// the first one that has a text is used, so that a transport code such as
// ERR_BAD_RESPONSE does not hide the backend's code in the answer.
export function formatAnalysisError(error: unknown, translate: TranslateFn): string {
  const record = isRecord(error) ? error : {};
  const candidates: unknown[] = [];
  if (record.code === "ECONNABORTED") candidates.push("DEMO_ANALYSIS_TIMEOUT");
  candidates.push(record.code);
  if (isRecord(record.inspection_error)) candidates.push(record.inspection_error.code);
  const parsed = parseErrorDetail(responseDetail(error));
  candidates.push(parsed.code);
  const code = candidates.find(hasErrorCode);
  const ownParams = isRecord(record.params) ? record.params : {};
  const params = code === record.code ? ownParams : code === parsed.code ? parsed.params : {};
  return (code && errorCodeText(code, translate, params)) || translate("api.err.demoAnalysisFailed");
}

const anyOf = (text: string, words: string[]) => words.some((w) => text.includes(w));

function mentionsConfigRestore(message: string): boolean {
  const lower = message.toLowerCase();
  return anyOf(message, ["尚未恢复", "异常退出", "一键恢复", "玩家配置"]) || (lower.includes("restore") && lower.includes("config"));
}

export function recordingBlockedSubtitleKey(message: unknown, code: unknown): string {
  if (typeof code === "string" && Object.prototype.hasOwnProperty.call(recordingBlockedSubtitleKeys, code)) {
    return recordingBlockedSubtitleKeys[code];
  }
  const text = typeof message === "string" ? message : "";
  const lower = text.toLowerCase();
  if (anyOf(text, ["分辨率", "屏幕比例", "宽高", "启动分辨率", "所选屏幕比例", "填写启动分辨率"]) || anyOf(lower, ["resolution", "aspect ratio"])) {
    return "dialog.recordBlockedSubResolution";
  }
  if (anyOf(text, ["GSI", "未就绪", "未进入游戏"]) || anyOf(lower, ["not ready", "did not enter"])) return "dialog.recordBlockedSubGsi";
  if (text.includes("正在运行") || (text.includes("CS2") && text.includes("退出")) || (lower.includes("cs2") && lower.includes("running"))) {
    return "dialog.recordBlockedSubRunning";
  }
  if (text.includes("已有录制任务") || lower.includes("already in progress")) return "dialog.recordBlockedSubAlreadyRecording";
  if (mentionsConfigRestore(text)) return "dialog.recordBlockedSubConfigRestore";
  return "dialog.recordBlockedSubDefault";
}

export function needsConfigRestore(message: unknown, code: unknown): boolean {
  if (code === "RECORDING_CONFIG_RESTORE_REQUIRED" || code === "CONFIG_RESTORE_REQUIRED") return true;
  return mentionsConfigRestore(typeof message === "string" ? message : "");
}
