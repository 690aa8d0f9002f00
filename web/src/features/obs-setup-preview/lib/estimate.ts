// Local estimates of a recording goal for the assisted OBS setup prototype. All figures
// are demonstration values computed on the page; nothing is asked of OBS or the backend.
import { clamp } from "../../../lib/numbers";
export type ResolutionKey = "current" | "four-three" | "full-hd";
export type Priority = "quality" | "balanced" | "performance";
export type Codec = "auto" | "h264" | "hevc" | "av1";

export interface Goal {
  resolution: ResolutionKey;
  fps: number;
  fpsDraft: string;
  priority: Priority;
  useCase: string;
  codec: Codec;
  testSeconds: number;
}

export const RESOLUTIONS: Record<ResolutionKey, { width: number; height: number }> = {
  current: { width: 2560, height: 1440 },
  "four-three": { width: 1920, height: 1440 },
  "full-hd": { width: 1920, height: 1080 },
};
export const FPS_PRESETS = [60, 120, 240, 480];
export const GAME_FPS_P10 = 515;

export function defaultGoal(fps: number): Goal {
  return { resolution: "current", fps, fpsDraft: String(fps), priority: "balanced", useCase: "slowmo", codec: "auto", testSeconds: 10 };
}

// A custom frame rate: an integer from 1 to 1000, else null (the goal keeps its rate).
export function parseCustomFps(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return n >= 1 && n <= 1000 ? n : null;
}

export function megapixelsPerSecond(goal: Pick<Goal, "resolution" | "fps">): number {
  const r = RESOLUTIONS[goal.resolution];
  return (r.width * r.height * Math.max(1, goal.fps)) / 1e6;
}

export type Level = "not_recommended" | "experimental" | "cautious" | "recommended";

export function levelOf(score: number): Level {
  if (score < 48) return "not_recommended";
  if (score < 68) return "experimental";
  if (score < 85) return "cautious";
  return "recommended";
}

export const LEVEL_TEXT: Record<Level, { label: string; tone: "danger" | "warning" | "accent" | "success" }> = {
  not_recommended: { label: "不推荐直接使用", tone: "danger" },
  experimental: { label: "探索性方案", tone: "warning" },
  cautious: { label: "可以尝试", tone: "accent" },
  recommended: { label: "推荐", tone: "success" },
};

export type RiskId = "frame-budget" | "render-load" | "encoder-load" | "above-game" | "custom-fps" | "archive-high" | "none";

export interface Estimate {
  megapixels: number;
  encoderLoad: number;
  renderLoad: number;
  headroom: number;
  score: number;
  level: Level;
  risks: { id: RiskId; text: string }[];
  suggestedFps: number;
  suggestedResolution: ResolutionKey;
  fileEstimate: string;
  bottleneck: "render" | "encoder" | "both";
}

const CAPACITY: Record<string, number> = { h264: 2400, hevc: 2050, av1: 1800 };
const PRIORITY_FACTOR: Record<Priority, number> = { quality: 1.12, balanced: 1, performance: 0.88 };
const SUGGESTED_FPS: Record<ResolutionKey, number> = { current: 240, "four-three": 360, "full-hd": 480 };

export function estimateGoal(goal: Goal): Estimate {
  const m = megapixelsPerSecond(goal);
  const codec = goal.codec === "auto" ? "h264" : goal.codec;
  const capacity = CAPACITY[codec] ?? 2200;
  const encoderLoad = clamp(Math.round(((m * PRIORITY_FACTOR[goal.priority]) / capacity) * 100), 8, 99);
  const renderLoad = clamp(Math.round((m / 2000) * 100), 10, 99);
  const headroom = Math.max(0, 100 - Math.max(encoderLoad, renderLoad));
  let penalties = 0;
  if (goal.fps >= 480) penalties += 20;
  else if (goal.fps >= 360) penalties += 10;
  else if (goal.fps >= 300) penalties += 5;
  if (goal.useCase === "archive" && goal.fps > 240) penalties += 8;
  if (goal.fps > GAME_FPS_P10) penalties += clamp(Math.round((goal.fps - GAME_FPS_P10) / 3), 5, 24);
  const score = clamp(Math.round(100 - Math.max(0, encoderLoad - 65) * 1.1 - Math.max(0, renderLoad - 65) * 1.35 - penalties), 18, 98);

  const risks: Estimate["risks"] = [];
  if (goal.fps >= 480) risks.push({ id: "frame-budget", text: `每帧只有 ${(1000 / goal.fps).toFixed(2)} ms 的处理时间，任何卡顿都会造成掉帧。` });
  if (renderLoad >= 80) risks.push({ id: "render-load", text: "渲染负载很高，OBS 可能来不及合成每一帧。" });
  if (encoderLoad >= 80) risks.push({ id: "encoder-load", text: "编码器负载很高，录制可能出现编码过载。" });
  if (goal.fps > GAME_FPS_P10) risks.push({ id: "above-game", text: "目标帧率高于游戏的 10% 低帧，画面会出现重复帧。" });
  if (!FPS_PRESETS.includes(goal.fps)) risks.push({ id: "custom-fps", text: "自定义帧率不是常用预设，部分播放器可能无法流畅播放。" });
  if (goal.useCase === "archive" && goal.fps > 240) risks.push({ id: "archive-high", text: "存档用途使用极高帧率会占用大量磁盘空间。" });
  if (risks.length === 0) risks.push({ id: "none", text: "没有发现明显风险。" });

  const low = Math.max(1, Math.round((m * 0.18 * 600) / 8000));
  const high = Math.max(low + 2, Math.round((m * 0.42 * 600) / 8000));
  const bottleneck = renderLoad >= encoderLoad + 8 ? "render" : encoderLoad >= renderLoad + 8 ? "encoder" : "both";
  return {
    megapixels: m,
    encoderLoad,
    renderLoad,
    headroom,
    score,
    level: levelOf(score),
    risks,
    suggestedFps: SUGGESTED_FPS[goal.resolution],
    suggestedResolution: goal.fps >= 480 && goal.resolution === "current" ? "full-hd" : goal.resolution,
    fileEstimate: `${low}–${high} GB / 10 分钟`,
    bottleneck,
  };
}

// The entry page's simpler estimate.
export function entryEstimate(goal: Pick<Goal, "resolution" | "fps">) {
  const m = Math.round(megapixelsPerSecond(goal));
  const encoderLoad = clamp(Math.round(m / 20), 8, 99);
  const renderLoad = clamp(Math.round(m / 22), 10, 99);
  const score = clamp(100 - Math.max(0, encoderLoad - 60) - Math.max(0, renderLoad - 60), 24, 96);
  return { megapixels: m, encoderLoad, renderLoad, score, level: levelOf(score), suggestedFps: Math.min(goal.fps, 240) };
}

// Progress of the canned run: min(96, max(5, elapsed ÷ (test seconds + 18) × 100)).
export function runProgress(elapsedSeconds: number, testSeconds: number): number {
  return Math.min(96, Math.max(5, (elapsedSeconds / (testSeconds + 18)) * 100));
}
