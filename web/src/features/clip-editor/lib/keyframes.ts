// Transform keyframes: normalisation, interpolation, the body editors the timeline store calls,
// and re-anchoring after a trim or split.
import { OVERLAY_TRANSFORM_DEFAULTS, TRANSFORM_FIELDS, TRANSFORM_LIMITS, type Transform, VIDEO_TRANSFORM_DEFAULTS } from "./project-contract";
import { type Body, deepClone, findClip, findOverlay, frameStep } from "./body-utils";
import type { Overlay, TimedItem, TimelineClip, TransformKeyframe, VisualItem } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { clipDuration, clipStart, overlayDuration, overlayStart } from "./clip-timing";
import { audioSpan, normalizedAudioKeyframes, volumeAt } from "./audio-envelope";
import { isRecord } from "../../../lib/api/narrow";

export const KEYFRAME_TOLERANCE = 0.04;
const EPS = 1e-4;

export interface Keyframe {
  time_sec: number;
  transform: Transform;
}

export function normalizeTransform(t: unknown, defaults: Transform = VIDEO_TRANSFORM_DEFAULTS): Transform {
  const src = isRecord(t) ? t : {};
  const out = {} as Transform;
  for (const f of TRANSFORM_FIELDS) {
    const [lo, hi] = TRANSFORM_LIMITS[f];
    out[f] = clamp(numberOr(src[f], defaults[f]), lo, hi);
  }
  return out;
}

// Items passed here carry `timeline_start` and `duration` (clips: their played duration).
export function normalizedKeyframes(item: TimedItem, defaults: Transform = VIDEO_TRANSFORM_DEFAULTS): Keyframe[] {
  const duration = Math.max(0, numberOr(item.duration, 0));
  return (Array.isArray(item.keyframes) ? item.keyframes : [])
    .filter((k): k is TransformKeyframe => isRecord(k))
    .map((k) => ({ time_sec: clamp(numberOr(k.time_sec, 0), 0, duration), transform: normalizeTransform(k.transform, defaults) }))
    .sort((a, b) => a.time_sec - b.time_sec);
}

function lerpTransform(a: Transform, b: Transform, f: number, defaults: Transform): Transform {
  const out = {} as Transform;
  for (const k of TRANSFORM_FIELDS) out[k] = a[k] + (b[k] - a[k]) * f;
  return normalizeTransform(out, defaults);
}

export function transformAt(item: TimedItem, time: number, defaults: Transform = VIDEO_TRANSFORM_DEFAULTS): Transform {
  const duration = Math.max(0, numberOr(item.duration, 0));
  const local = clamp(time - numberOr(item.timeline_start, 0), 0, duration);
  const kfs = normalizedKeyframes(item, defaults);
  if (!kfs.length) return normalizeTransform(item.transform, defaults);
  if (local <= kfs[0].time_sec) return kfs[0].transform;
  const last = kfs[kfs.length - 1];
  if (local >= last.time_sec) return last.transform;
  for (let i = 0; i + 1 < kfs.length; i += 1) {
    const a = kfs[i];
    const b = kfs[i + 1];
    if (local >= a.time_sec && local <= b.time_sec) {
      return lerpTransform(a.transform, b.transform, (local - a.time_sec) / Math.max(1e-6, b.time_sec - a.time_sec), defaults);
    }
  }
  return last.transform;
}

export function keyframeNear(item: TimedItem, time: number, tolerance = KEYFRAME_TOLERANCE): Keyframe | null {
  const local = time - numberOr(item.timeline_start, 0);
  return normalizedKeyframes(item).find((k) => Math.abs(k.time_sec - local) <= tolerance) ?? null;
}

// Views of an item with its duration filled in, and how to locate one in a body.
export function timedClip(clip: TimelineClip): TimelineClip & TimedItem {
  return { ...clip, timeline_start: clipStart(clip), duration: clipDuration(clip) };
}
export function timedOverlay(overlay: Overlay): Overlay & TimedItem {
  return { ...overlay, timeline_start: overlayStart(overlay), duration: overlayDuration(overlay) };
}

// The transform a clip or an overlay shows at a timeline time (its keyframes interpolated).
export const clipTransformAt = (clip: TimelineClip, time: number) => transformAt(timedClip(clip), time, VIDEO_TRANSFORM_DEFAULTS);
export const overlayTransformAt = (overlay: Overlay, time: number) => transformAt(timedOverlay(overlay), time, OVERLAY_TRANSFORM_DEFAULTS);

export interface ItemTarget {
  kind: "clip" | "overlay";
  itemId: string;
  trackId?: string | null;
}

interface Located {
  item: VisualItem;
  timed: TimedItem;
  defaults: Transform;
  locked: boolean;
}

function locate(body: Body, target: ItemTarget): Located | null {
  if (target.kind === "overlay") {
    const overlay = findOverlay(body, target.itemId);
    if (!overlay) return null;
    const row = (Array.isArray(body.overlay_tracks) ? body.overlay_tracks : []).find((r) => r?.id === (overlay.meta?.overlay_track_id || "ot1"));
    return { item: overlay, timed: timedOverlay(overlay), defaults: OVERLAY_TRANSFORM_DEFAULTS, locked: row?.locked === true };
  }
  const found = findClip(body, target.itemId, target.trackId);
  if (!found) return null;
  return { item: found.clip, timed: timedClip(found.clip), defaults: VIDEO_TRANSFORM_DEFAULTS, locked: found.track.locked === true };
}

export interface EditResult {
  changed: boolean;
  body: Body;
}

function edit(body: Body, target: ItemTarget, fn: (located: Located) => boolean): EditResult {
  const copy = deepClone(body);
  const located = locate(copy, target);
  if (!located) return { changed: false, body };
  return fn(located) ? { changed: true, body: copy } : { changed: false, body };
}

const sameKeyframes = (a: unknown, b: unknown) => JSON.stringify(a ?? []) === JSON.stringify(b ?? []);

export function upsertKeyframe(body: Body, target: ItemTarget & { playheadSec: number }): EditResult {
  return edit(body, target, ({ item, timed, defaults }) => {
    const t = clamp(target.playheadSec - timed.timeline_start, 0, timed.duration);
    const transform = transformAt(timed, target.playheadSec, defaults);
    const kept = normalizedKeyframes(timed, defaults).filter((k) => Math.abs(k.time_sec - t) > KEYFRAME_TOLERANCE);
    const next = [...kept, { time_sec: t, transform }].sort((a, b) => a.time_sec - b.time_sec);
    if (sameKeyframes(next, item.keyframes)) return false;
    item.keyframes = next;
    return true;
  });
}

export function removeKeyframe(body: Body, target: ItemTarget & { playheadSec: number }): EditResult {
  return edit(body, target, ({ item, timed, defaults }) => {
    const t = target.playheadSec - timed.timeline_start;
    const all = normalizedKeyframes(timed, defaults);
    const kept = all.filter((k) => Math.abs(k.time_sec - t) > KEYFRAME_TOLERANCE);
    if (kept.length === all.length) return false;
    item.keyframes = kept;
    return true;
  });
}

function moveIn<T extends { time_sec: number }>(list: T[], fromLocal: number, toLocal: number, step: number): T[] | null {
  const moving = list.find((k) => Math.abs(k.time_sec - fromLocal) <= Math.max(KEYFRAME_TOLERANCE, step));
  if (!moving || Math.abs(moving.time_sec - toLocal) <= 1e-6) return null;
  const rest = list.filter((k) => k !== moving && Math.abs(k.time_sec - toLocal) > Math.max(KEYFRAME_TOLERANCE, step / 2));
  return [...rest, { ...moving, time_sec: toLocal }].sort((a, b) => a.time_sec - b.time_sec);
}

const snapToFrame = (t: number, step: number) => Math.round(t / step) * step;

export function moveKeyframe(body: Body, target: ItemTarget & { fromPlayheadSec: number; toPlayheadSec: number }): EditResult {
  const step = frameStep(body);
  return edit(body, target, ({ item, timed, defaults, locked }) => {
    if (locked) return false;
    const to = clamp(snapToFrame(target.toPlayheadSec - timed.timeline_start, step), 0, timed.duration);
    const moved = moveIn(normalizedKeyframes(timed, defaults), target.fromPlayheadSec - timed.timeline_start, to, step);
    if (!moved) return false;
    item.keyframes = moved;
    return true;
  });
}

export function updateTransformAtTime(body: Body, target: ItemTarget & { playheadSec: number; patch: Partial<Transform> }): EditResult {
  return edit(body, target, ({ item, timed, defaults }) => {
    const near = keyframeNear(timed, target.playheadSec);
    const before = JSON.stringify([item.transform, item.keyframes]);
    if (near) {
      item.keyframes = normalizedKeyframes(timed, defaults).map((k) =>
        Math.abs(k.time_sec - near.time_sec) <= KEYFRAME_TOLERANCE ? { ...k, transform: normalizeTransform({ ...k.transform, ...target.patch }, defaults) } : k,
      );
    } else {
      item.transform = { ...defaults, ...(isRecord(item.transform) ? item.transform : {}), ...target.patch };
    }
    return JSON.stringify([item.transform, item.keyframes]) !== before;
  });
}

export type MotionPreset = "pan_left" | "pan_right" | "zoom_in" | "zoom_out" | string;

export function applyMotionPreset(body: Body, target: ItemTarget & { preset: MotionPreset }): EditResult {
  return edit(body, target, ({ item, timed, defaults }) => {
    const base = normalizeTransform(item.transform, defaults);
    const start = { ...base };
    const end = { ...base };
    switch (target.preset) {
      case "pan_left":
        start.x = Math.min(1, base.x + 0.22);
        end.x = Math.max(0, base.x - 0.22);
        break;
      case "pan_right":
        start.x = Math.max(0, base.x - 0.22);
        end.x = Math.min(1, base.x + 0.22);
        break;
      case "zoom_in":
        end.scale = Math.min(5, base.scale * 1.25);
        break;
      case "zoom_out":
        start.scale = Math.min(5, base.scale * 1.25);
        break;
      default:
        return false;
    }
    const next = [
      { time_sec: 0, transform: start },
      { time_sec: Math.max(0.1, timed.duration), transform: end },
    ];
    if (sameKeyframes(next, item.keyframes)) return false;
    item.keyframes = next;
    return true;
  });
}

function dedupeSorted<T extends { time_sec: number }>(list: T[]): T[] {
  const sorted = [...list].sort((a, b) => a.time_sec - b.time_sec);
  const out: T[] = [];
  for (const k of sorted) {
    if (out.length && Math.abs(k.time_sec - out[out.length - 1].time_sec) <= EPS) out[out.length - 1] = k;
    else out.push(k);
  }
  return out;
}

// Keeps keyframes where they were on the timeline after `changed` replaced `old` (a trim or a
// split): transform keyframes shift with the start, audio keyframes are resampled over the new span.
export function reanchorKeyframes(old: Overlay, changed: Overlay, options: { overlay: true }): Overlay;
export function reanchorKeyframes(old: TimelineClip, changed: TimelineClip, options?: { overlay?: false }): TimelineClip;
export function reanchorKeyframes(old: VisualItem, changed: VisualItem, { overlay = false }: { overlay?: boolean } = {}): VisualItem {
  const timed = (item: VisualItem): TimedItem => (overlay ? timedOverlay(item as Overlay) : timedClip(item as TimelineClip));
  const defaults = overlay ? OVERLAY_TRANSFORM_DEFAULTS : VIDEO_TRANSFORM_DEFAULTS;
  const before = timed(old);
  const after = timed(changed);
  const result = { ...changed };
  if (Array.isArray(old.keyframes) && old.keyframes.length) {
    const d = after.timeline_start - before.timeline_start;
    const newDuration = after.duration;
    const oldKfs = normalizedKeyframes(before, defaults);
    const kept: Keyframe[] = oldKfs
      .map((k) => ({ ...k, time_sec: k.time_sec - d }))
      .filter((k) => k.time_sec >= -EPS && k.time_sec <= newDuration + EPS);
    if (d > 0 && d < before.duration) kept.push({ time_sec: 0, transform: transformAt(before, before.timeline_start + d, defaults) });
    const newEnd = after.timeline_start + newDuration;
    const oldEnd = before.timeline_start + before.duration;
    if (newEnd < oldEnd && oldKfs.some((k) => before.timeline_start + k.time_sec > newEnd)) {
      kept.push({ time_sec: newDuration, transform: transformAt(before, newEnd, defaults) });
    }
    result.keyframes = dedupeSorted(kept.map((k) => ({ ...k, time_sec: clamp(k.time_sec, 0, newDuration) })));
  }
  if (!overlay && Array.isArray(old.audio_keyframes) && old.audio_keyframes.length) {
    const oldClip = old as TimelineClip;
    const newClip = changed as TimelineClip;
    const oldSpan = audioSpan(oldClip);
    const newSpan = audioSpan(newClip);
    const oldStart = clipStart(oldClip);
    const newStart = clipStart(newClip);
    const times = [newStart, newStart + newSpan];
    for (const k of normalizedAudioKeyframes(oldClip, oldSpan)) {
      const abs = oldStart + k.time_sec;
      if (abs > newStart && abs < newStart + newSpan) times.push(abs);
    }
    const inOld = times.filter((abs) => abs >= oldStart - EPS && abs <= oldStart + oldSpan + EPS).sort((a, b) => a - b);
    const out: { time_sec: number; volume: number }[] = [];
    for (const abs of inOld) {
      const local = abs - newStart;
      if (out.length && local - out[out.length - 1].time_sec < EPS) continue;
      out.push({ time_sec: local, volume: volumeAt(oldClip, abs - oldStart, oldSpan) });
    }
    result.audio_keyframes = out;
  }
  return result;
}
