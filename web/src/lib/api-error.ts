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

function responseData(error: unknown): Record<string, unknown> | null {
  if (!isRecord(error) || !isRecord(error.response)) return null;
  return isRecord(error.response.data) ? error.response.data : null;
}

function responseDetail(error: unknown): unknown {
  return responseData(error)?.detail;
}

// A request that got no answer at all: the analysis service is not running (or cannot be
// reached). Cancelled requests and the client's own time limit are not that.
export function isServiceUnreachable(error: unknown): boolean {
  if (!isRecord(error)) return false;
  if (error.isAxiosError === true) return !isRecord(error.response) && error.code !== "ERR_CANCELED" && error.code !== "ECONNABORTED";
  // fetch() rejects with a TypeError when nothing answers.
  return error instanceof TypeError && /fetch|network/i.test(String(error.message));
}

// The HTTP status of a failed request's answer, or null when it got none.
export function httpStatus(error: unknown): number | null {
  const s = isRecord(error) && isRecord(error.response) ? error.response.status : undefined;
  return typeof s === "number" ? s : null;
}

// A failure worth trying again: no answer at all, the backend busy (429) or failing (5xx). Any
// other answer is the backend's verdict on the request.
export function isTransientFailure(error: unknown): boolean {
  const status = httpStatus(error);
  return status === null || status >= 500 || status === 429;
}

// The backend's words for a feature this installation does not offer (its answer says so with
// `unavailable`), or null for any other failure: such a refusal is permanent here, not worth a
// retry, and the controls of the feature are disabled.
export function unavailableReason(error: unknown): string | null {
  const data = responseData(error);
  if (!data || data.unavailable !== true) return null;
  const detail = data.detail;
  if (typeof detail === "string") return detail;
  if (isRecord(detail) && typeof detail.message === "string") return detail.message;
  return "";
}

function asJson(value: unknown): string {
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

// The text of a backend's `detail` (a code's dictionary text, its own words, a list of problems),
// or null when it holds none.
export function formatErrorDetail(detail: unknown, translate: TranslateFn): string | null {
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
  return null;
}

// `transportMessage: false` prefers the fallback to the client's own message ("Request failed
// with status code 500"), for places whose fallback says more.
export function formatApiError(error: unknown, translate: TranslateFn, fallback?: string, { transportMessage = true } = {}): string {
  if (isRecord(error) && typeof error.translationKey === "string" && error.translationKey) {
    return translate(error.translationKey);
  }
  if (isServiceUnreachable(error)) return translate("api.serviceNotRunning");
  const said = formatErrorDetail(responseDetail(error), translate);
  if (said !== null) return said;
  if (transportMessage && isRecord(error) && typeof error.message === "string" && error.message) return error.message;
  return fallback ?? (isRecord(error) && typeof error.message === "string" ? error.message : "");
}

export function formatApiErrorWithCode(error: unknown, translate: TranslateFn, fallback?: string) {
  return { text: formatApiError(error, translate, fallback), code: parseErrorDetail(responseDetail(error)).code };
}

// The client's own time limit yields DEMO_ANALYSIS_TIMEOUT. Of the other candidate codes
// the first one that has a text is used, so that a transport code such as
// ERR_BAD_RESPONSE does not hide the backend's code in the answer.
export function formatAnalysisError(error: unknown, translate: TranslateFn): string {
  // Nothing answered: no verdict on the demo, the service itself is missing.
  if (isServiceUnreachable(error)) return translate("api.serviceNotRunning");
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
