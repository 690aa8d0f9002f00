// Export failures as the montage backend reports them (codes, or Chinese and English prose)
// turned into error codes and dictionary texts.
import { errorCodeText } from "../api-error";
import { hasErrorCode } from "../error-codes";
import type { TranslateFn } from "../i18n/translate";

export { formatApiError } from "../api-error";

export interface ExportErrorCode {
  code: string;
  params: Record<string, string>;
}

// The first text in parentheses (either width), else null.
function inParentheses(text: string): string | null {
  const m = text.match(/[(（]([^()（）]+)[)）]/);
  return m ? m[1].trim() : null;
}

// The first token after a colon (either width): no blanks or colons, an extension allowed.
function afterColon(text: string): string | null {
  const m = text.match(/[:：]\s*([^\s:：]+)/);
  return m ? m[1] : null;
}

const has = (text: string, ...words: string[]) => words.some((w) => text.includes(w));

export function exportErrorFromText(input: unknown): ExportErrorCode {
  const text = String(input ?? "").trim();
  const lower = text.toLowerCase();
  const code = (c: string, params: Record<string, string> = {}) => ({ code: c, params });
  if (!text) return code("MONTAGE_EXPORT_FAILED");
  if (has(text, "recorded_clip_ids", "不能为空")) return code("MONTAGE_NO_CLIPS");
  if (text.includes("合辑项目不存在")) return code("MONTAGE_PROJECT_NOT_FOUND");
  const clipId = text.match(/recorded_clip id:\s*(\d+)/i);
  if (clipId && (text.includes("未知") || lower.includes("unknown"))) return code("MONTAGE_CLIP_NOT_FOUND", { id: clipId[1] });
  if (text.includes("归一化") || lower.includes("normaliz")) {
    return code("MONTAGE_CLIP_NORMALIZE_FAILED", { name: inParentheses(text) ?? afterColon(text) ?? "?" });
  }
  if (text.includes("转场") && has(text, "过长", "offset")) return code("MONTAGE_TRANSITION_TOO_LONG");
  if (has(text, "转场拼接", "xfade")) return code("MONTAGE_TRANSITION_FAILED");
  if (has(text, "拼接失败", "concat")) return code("MONTAGE_CONCAT_FAILED");
  if (text.includes("BGM") && has(text, "混音", "mix")) return code("MONTAGE_BGM_MIX_FAILED");
  if (has(text, "成片封装", "播放器兼容")) return code("MONTAGE_FINALIZE_FAILED");
  if (text.includes("图片转视频")) return code("MONTAGE_IMAGE_TO_VIDEO_FAILED", { name: inParentheses(text) ?? "?" });
  if (text.includes("片段文件不存在")) return code("MONTAGE_CLIP_FILE_MISSING", { name: afterColon(text) ?? text });
  if (text.includes("不存在")) {
    if (text.includes("片头")) return code("MONTAGE_INTRO_MISSING");
    if (text.includes("片尾")) return code("MONTAGE_OUTRO_MISSING");
    if (text.includes("BGM")) return code("MONTAGE_BGM_MISSING");
  }
  if (text.includes("片段列表为空")) return code("MONTAGE_CLIPS_EMPTY");
  if (lower.includes("ffmpeg")) {
    if (has(text, "不存在", "不可执行", "not found")) return code("MONTAGE_FFMPEG_NOT_FOUND");
    if (has(text, "未找到 FFmpeg", "PATH")) return code("MONTAGE_FFMPEG_PATH_MISSING");
  }
  if (lower.includes("ffprobe")) return code("MONTAGE_FFPROBE_FAILED");
  if (text.includes("无法读取首段")) return code("MONTAGE_FIRST_CLIP_NO_RESOLUTION");
  return code("MONTAGE_EXPORT_FAILED");
}

export function isTechnicalErrorText(input: unknown): boolean {
  const text = String(input ?? "");
  if (/exit\s*(code)?\s*[:=]?\s*-?\d/i.test(text)) return true;
  const lower = text.toLowerCase();
  if (["ffmpeg", "ffprobe", "xfade", "filter_complex", "invalid data", "归一化", "stderr", "codec"].some((w) => lower.includes(w))) return true;
  if (/0x[0-9a-f]{6,}/i.test(text)) return true;
  return text.length > 180;
}

export function formatExportError(input: unknown, t: TranslateFn): string {
  const text = String(input ?? "").trim();
  if (!text) return t("montage.exportErrorGeneric");
  const own = errorCodeText(text, t);
  if (own !== null) return own;
  const { code, params } = exportErrorFromText(text);
  if (code !== "MONTAGE_EXPORT_FAILED" && hasErrorCode(code)) return errorCodeText(code, t, params) ?? text;
  if (isTechnicalErrorText(text)) return t("montage.exportErrorGeneric");
  return text;
}

const GATE_KEYS: Record<string, string> = {
  not_configured: "montage.ffmpegGateNotConfigured",
  path_not_found: "montage.ffmpegGatePathNotFound",
  ffprobe_missing: "montage.ffmpegGateFfprobeMissing",
  version_mismatch: "montage.ffmpegGateVersionMismatch",
  incompatible: "montage.ffmpegGateIncompatible",
  not_usable: "montage.ffmpegGateNotUsable",
  not_runnable: "montage.ffmpegGateNotUsable",
};

export function ffmpegGateText(reason: unknown, t: TranslateFn): string {
  return t(GATE_KEYS[String(reason ?? "")] ?? "montage.ffmpegGateNotReady");
}

// What to do about it: the backend's own sentence when it gives one (how to install FFmpeg on
// this system), else the general advice.
export function ffmpegGateMessage(message: unknown, t: TranslateFn): string {
  const text = typeof message === "string" ? message.trim() : "";
  return text || t("montage.ffmpegGateMessage");
}
