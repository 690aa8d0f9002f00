// Export jobs as the montage and clip-editor backends report them, and how a job reads.
import type { ExportJob } from "../api/exports";

export type { EncoderWarning, ExportJob } from "../api/exports";

export type ExportPhase = "idle" | "running" | "done" | "cancelled" | "error";

const STAGE_LABELS: Record<string, string> = {
  queued: "排队中",
  starting: "准备导出",
  checking: "检查素材",
  normalizing: "规范化片段",
  transitions: "合成转场",
  concat: "拼接主轨",
  finalizing: "封装成片",
  validating: "校验成片",
  overlays: "合成叠加层",
  audio: "混音",
  range: "裁剪输出范围",
  tweenforge: "Tweenforge 自动运动渲染",
  done: "完成",
  cancelling: "正在取消",
  cancelled: "已取消",
  error: "失败",
};

function labelOf(stage: string): string {
  return STAGE_LABELS[stage] ?? stage;
}

export function exportStageLabel(job: ExportJob | null | undefined): string {
  const stage = String(job?.stage || job?.status || "");
  if (!stage) return "导出中";
  if (stage.startsWith("fallback_")) return `切换兼容编码 · ${labelOf(stage.slice("fallback_".length))}`;
  return labelOf(stage);
}

// h:mm:ss from one hour on, else mm:ss, in whole seconds.
export function formatClock(seconds: unknown): string {
  const n = Number(seconds);
  const whole = Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  const pad = (v: number) => String(v).padStart(2, "0");
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  return h > 0 ? `${h}:${pad(m)}:${pad(s)}` : `${pad(m)}:${pad(s)}`;
}

export function exportPercent(progress: unknown): number {
  const n = Number(progress);
  return Math.round(Math.min(1, Math.max(0, Number.isFinite(n) ? n : 0)) * 100);
}

// Copies a text through the desktop clipboard when present, else the browser's.
export async function copyText(
  text: string,
  { bridge, clipboard }: { bridge?: { writeClipboardText(text?: string): Promise<void> } | null; clipboard?: { writeText(text: string): Promise<void> } | null } = {},
): Promise<boolean> {
  if (!text) return false;
  try {
    if (bridge) await bridge.writeClipboardText(text);
    else if (clipboard) await clipboard.writeText(text);
    else return false;
    return true;
  } catch {
    return false;
  }
}
