// The new-project form: canvas presets, frame-rate validity and the values it creates.
import { clamp } from "../../../lib/numbers";
import type { NewProjectValues } from "./project-actions";
import { numberOr } from "../../../lib/numbers";

export const NEW_PROJECT_PRESETS = [
  { id: "16:9", width: 1920, height: 1080 },
  { id: "9:16", width: 1080, height: 1920 },
  { id: "1:1", width: 1080, height: 1080 },
  { id: "4:3", width: 1440, height: 1080 },
  { id: "custom", width: null, height: null },
] as const;

export const FRAME_RATE_CHOICES = [24, 25, 30, 60, 120, 240, 480];
export const MAX_FRAME_RATE = 1000;

export function validFrameRate(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const n = Number(text);
  return Number.isInteger(n) && n >= 1 && n <= MAX_FRAME_RATE ? n : null;
}

export function newProjectValues(form: { name: string; width: string; height: string; fps: string }, untitled: string): NewProjectValues | null {
  const fps = validFrameRate(form.fps);
  if (fps === null) return null;
  return {
    isCustomProject: true,
    name: form.name.trim() || untitled,
    width: clamp(Math.round(numberOr(form.width, 1920)), 320, 7680),
    height: clamp(Math.round(numberOr(form.height, 1080)), 180, 4320),
    fps,
  };
}
