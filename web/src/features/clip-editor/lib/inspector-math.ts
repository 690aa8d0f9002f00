// Value conversions of the inspector's controls: transform fields in pixels, crop, speed ramps
// and media information texts.
import { asRecord } from "../../../lib/api/narrow";
import { clamp, numberOr } from "../../../lib/numbers";
import type { Transform } from "./project-contract";

export const ROTATION_SNAPS = [-180, -120, -90, -60, -30, 0, 30, 60, 90, 120, 180];

export function snapRotationValue(deg: number): number {
  for (const s of ROTATION_SNAPS) if (Math.abs(deg - s) <= 3) return s;
  return deg;
}

// Shown slider value: the value (the reset value when not a number) within [min, max].
export function sliderShown(value: unknown, min: number, max: number, reset: number): number {
  const n = typeof value === "number" && Number.isFinite(value) ? value : reset;
  return clamp(n, min, max);
}

// A number field's text: the value to the decimals of the field's step (whole numbers without a
// step), so sub-pixel fractions and rounding noise stay out of sight; "" when not a number.
export function fieldText(value: unknown, step = 1): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "";
  const decimals = (String(step).split(".")[1] ?? "").length;
  return String(Number(value.toFixed(Math.min(6, decimals))));
}

export const rangeProgress = (value: number, min: number, max: number) => (max > min ? ((value - min) / (max - min)) * 100 : 0);

// A new on-screen width in pixels, with the height following while the aspect lock is on.
export function resizeWidth(t: Transform, pixels: number, W: number, locked: boolean): Partial<Transform> {
  const width = clamp(pixels / (W * t.scale), 0.0001, 20);
  return locked ? { width, height: clamp((t.height * width) / t.width, 0.0001, 20) } : { width };
}

export function resizeHeight(t: Transform, pixels: number, H: number, locked: boolean): Partial<Transform> {
  const height = clamp(pixels / (H * t.scale), 0.0001, 20);
  return locked ? { height, width: clamp((t.width * height) / t.height, 0.0001, 20) } : { height };
}

export interface Crop {
  x: number;
  y: number;
  width: number;
  height: number;
}

export const cropOf = (crop: unknown): Crop => {
  const c = asRecord(crop);
  return { x: numberOr(c.x, 0), y: numberOr(c.y, 0), width: numberOr(c.width, 1), height: numberOr(c.height, 1) };
};

export function cropSize(crop: Crop, axis: "width" | "height", percent: number): Partial<Crop> {
  const size = clamp(percent / 100, 0.05, 1);
  const pos = axis === "width" ? "x" : "y";
  return { [axis]: size, [pos]: Math.min(crop[pos], 1 - size) } as Partial<Crop>;
}

export function cropPosition(crop: Crop, axis: "x" | "y", percent: number): Partial<Crop> {
  const size = axis === "x" ? crop.width : crop.height;
  return { [axis]: clamp(percent / 100, 0, 1 - size) } as Partial<Crop>;
}

export const SPEED_RAMP_PRESETS = [
  { id: "slow-fast", label: "先慢后快", points: [[0, 0.5], [0.55, 2], [1, 2]] },
  { id: "fast-slow", label: "先快后慢", points: [[0, 2], [0.45, 0.5], [1, 0.5]] },
  { id: "impact", label: "冲击慢放", points: [[0, 1], [0.42, 0.35], [0.68, 1.5], [1, 1.5]] },
] as const;

export function rampFromPreset(points: readonly (readonly number[])[], trimIn: number, span: number) {
  return points.map(([pos, speed]) => ({ source_sec: Math.round((trimIn + span * pos) * 1e6) / 1e6, speed }));
}

export function presetMatches(points: readonly (readonly number[])[], keyframes: { source_sec: number; speed: number }[], trimIn: number, span: number): boolean {
  if (keyframes.length !== points.length || span <= 0) return false;
  return points.every(([pos, speed], i) => Math.abs((keyframes[i].source_sec - trimIn) / span - pos) <= 0.01 && Math.abs(keyframes[i].speed - speed) <= 0.01);
}

// Moving an inner boundary keeps it 0.01 s inside its neighbours.
export function moveBoundary(keyframes: { source_sec: number; speed: number }[], index: number, percent: number, trimIn: number, span: number) {
  const prev = keyframes[index - 1]?.source_sec ?? trimIn;
  const next = keyframes[index + 1]?.source_sec ?? prev + 0.02;
  const wanted = trimIn + span * clamp(percent / 100, 0, 1);
  const out = keyframes.map((k) => ({ ...k }));
  out[index].source_sec = clamp(wanted, prev + 0.01, next - 0.01);
  return out.sort((a, b) => a.source_sec - b.source_sec);
}

const two = (n: number) => String(Math.floor(n)).padStart(2, "0");

// hh: (when non-zero) mm:ss.cc with truncated hundredths; empty for zero.
export function durationBadge(seconds: unknown): string {
  const s = numberOr(seconds, 0);
  if (!(s > 0)) return "";
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const secs = Math.floor(s % 60);
  const hundredths = Math.floor((s * 100) % 100 + 1e-6) % 100;
  return `${hours ? `${two(hours)}:` : ""}${two(minutes)}:${two(secs)}.${two(hundredths)}`;
}

const CODECS: Record<string, string> = { h264: "H.264", hevc: "HEVC", h265: "HEVC", vp9: "VP9", av1: "AV1", prores: "ProRes", aac: "AAC", mp3: "MP3" };
export const codecName = (codec: unknown) => (codec ? (CODECS[String(codec).toLowerCase()] ?? String(codec).toUpperCase()) : "");

export function frameRateText(fps: unknown): string {
  const n = Number(fps);
  if (!(n > 0)) return "";
  return Math.abs(n - Math.round(n)) <= 0.01 ? String(Math.round(n)) : n.toFixed(2);
}

export function mediaInfoLine(info: { width?: unknown; height?: unknown; fps?: unknown; kind?: string }): string {
  if (info.kind === "audio") return "音频素材";
  const parts: string[] = [];
  if (Number(info.width) > 0 && Number(info.height) > 0) parts.push(`${info.width} × ${info.height}`);
  const rate = frameRateText(info.fps);
  if (rate) parts.push(`${rate} FPS`);
  return parts.length ? parts.join(" · ") : "媒体信息读取中…";
}

export function gcd(a: number, b: number): number {
  return b ? gcd(b, a % b) : Math.abs(a) || 1;
}

export function ratioText(width: unknown, height: unknown): string {
  const w = Math.round(numberOr(width, 1920)) || 1920;
  const h = Math.round(numberOr(height, 1080)) || 1080;
  const g = gcd(w, h);
  return `${w / g}:${h / g}`;
}

export const evenPositive = (v: unknown) => {
  const n = Number(v);
  return Number.isInteger(n) && n > 0 && n % 2 === 0;
};
