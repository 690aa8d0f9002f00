// How long a clip plays given its trim, speed, speed ramp and freeze frame, which source time
// shows at a moment, and how trims and splits rewrite a clip. Pure functions on copies.
import { EDIT_MARGIN, FREEZE_LIMITS, MIN_ITEM_LENGTH, SPEED_LIMITS } from "./project-contract";
import { deepClone, metaOf, newClipId, newOverlayId } from "./body-utils";
import type { Overlay, TimelineClip } from "./project-body";
import { clamp, isFiniteNumber, numberOr, numberOrNull } from "../../../lib/numbers";
import { reanchorKeyframes } from "./keyframes";
import { isRecord } from "../../../lib/api/narrow";

const EPS = 1e-4;

export function sourceSpan(clip: TimelineClip | null | undefined): number {
  if (!clip) return 5;
  const trimIn = numberOr(clip.trim_in, 0);
  const meta = metaOf(clip);
  let span: number;
  const known = numberOrNull(meta.duration_sec);
  if (isFiniteNumber(clip.trim_out)) span = clip.trim_out - trimIn;
  else if (known !== null) span = known - trimIn;
  else span = 5;
  return Math.max(MIN_ITEM_LENGTH, span);
}

export function clipSpeed(clip: TimelineClip | null | undefined): number {
  const s = Number(clip?.speed);
  return Number.isFinite(s) && s > 0 ? clamp(s, SPEED_LIMITS[0], SPEED_LIMITS[1]) : 1;
}

export interface RampPoint {
  source_sec: number;
  speed: number;
}

export function speedRampPoints(clip: TimelineClip): RampPoint[] {
  const t0 = Math.max(0, numberOr(clip.trim_in, 0));
  const t1 = t0 + sourceSpan(clip);
  const raw = (Array.isArray(clip.speed_keyframes) ? clip.speed_keyframes : [])
    .filter((k: unknown) => isRecord(k) && isFiniteNumber(Number(k.source_sec)) && isFiniteNumber(Number(k.speed)) && k.source_sec !== null && k.speed !== null)
    .map((k: { source_sec: unknown; speed: unknown }) => ({ source_sec: clamp(Number(k.source_sec), t0, t1), speed: clamp(Number(k.speed), SPEED_LIMITS[0], SPEED_LIMITS[1]) }))
    .sort((a: RampPoint, b: RampPoint) => a.source_sec - b.source_sec);
  const points: RampPoint[] = [];
  for (const p of raw) {
    if (points.length && Math.abs(p.source_sec - points[points.length - 1].source_sec) <= EPS) points[points.length - 1] = p;
    else points.push(p);
  }
  if (points.length < 2) return [];
  if (points[0].source_sec > t0 + EPS) points.unshift({ source_sec: t0, speed: clipSpeed(clip) });
  const last = points[points.length - 1];
  if (last.source_sec < t1 - EPS) points.push({ source_sec: t1, speed: last.speed });
  return points;
}

export interface SpeedSegment {
  sourceStart: number;
  sourceEnd: number;
  speed: number;
}

export function speedSegments(clip: TimelineClip): SpeedSegment[] {
  const t0 = Math.max(0, numberOr(clip.trim_in, 0));
  const ramp = speedRampPoints(clip);
  if (!ramp.length) return [{ sourceStart: t0, sourceEnd: t0 + sourceSpan(clip), speed: clipSpeed(clip) }];
  const out: SpeedSegment[] = [];
  for (let i = 0; i + 1 < ramp.length; i += 1) {
    if (ramp[i + 1].source_sec - ramp[i].source_sec < EPS) continue;
    out.push({ sourceStart: ramp[i].source_sec, sourceEnd: ramp[i + 1].source_sec, speed: ramp[i].speed });
  }
  return out;
}

function timeToReach(segments: SpeedSegment[], s: number): number {
  let total = 0;
  for (const seg of segments) {
    if (seg.sourceStart >= s) break;
    total += (Math.min(s, seg.sourceEnd) - seg.sourceStart) / seg.speed;
  }
  return total;
}

export function playedLength(clip: TimelineClip): number {
  const segs = speedSegments(clip);
  const out = Math.max(0, numberOr(clip.trim_in, 0)) + sourceSpan(clip);
  return Math.max(MIN_ITEM_LENGTH, timeToReach(segs, out));
}

export function sourceTimeAt(clip: TimelineClip, localTime: number): number {
  const segs = speedSegments(clip);
  const local = clamp(numberOr(localTime, 0), 0, playedLength(clip));
  let elapsed = 0;
  for (const seg of segs) {
    const len = (seg.sourceEnd - seg.sourceStart) / seg.speed;
    if (local <= elapsed + len + 1e-6) return Math.min(seg.sourceEnd, seg.sourceStart + (local - elapsed) * seg.speed);
    elapsed += len;
  }
  return Math.max(0, numberOr(clip.trim_in, 0)) + sourceSpan(clip);
}

export function speedAt(clip: TimelineClip, localTime: number): number {
  const s = sourceTimeAt(clip, localTime);
  const seg = speedSegments(clip).find((g) => s >= g.sourceStart - EPS && s <= g.sourceEnd + EPS);
  return seg ? seg.speed : clipSpeed(clip);
}

export function freezeSeconds(clip: TimelineClip | null | undefined): number {
  const f = Number(clip?.freeze_frame_sec);
  return Number.isFinite(f) ? clamp(f, FREEZE_LIMITS[0], FREEZE_LIMITS[1]) : 0;
}

export const clipDuration = (clip: TimelineClip) => playedLength(clip) + freezeSeconds(clip);
export const clipStart = (clip: TimelineClip) => Math.max(0, numberOr(clip.timeline_start, 0));
export const clipEnd = (clip: TimelineClip) => clipStart(clip) + clipDuration(clip);

// The clip's source length; when unknown, its out point, which is then remembered in `meta`.
export function sourceDuration(clip: TimelineClip): number {
  const known = Number(metaOf(clip).duration_sec);
  if (Number.isFinite(known) && known > 0) return known;
  const trimIn = numberOr(clip.trim_in, 0);
  const out = isFiniteNumber(clip.trim_out) && clip.trim_out > trimIn ? clip.trim_out : trimIn + sourceSpan(clip);
  const value = Math.max(MIN_ITEM_LENGTH, out);
  if (!isRecord(clip.meta)) clip.meta = {};
  clip.meta.duration_sec = value;
  return value;
}

const withOut = (clip: TimelineClip, trimOut: number, freeze: number): TimelineClip => ({ ...clip, trim_out: trimOut, freeze_frame_sec: freeze });

export function maxClipEnd(clip: TimelineClip): number {
  const full = withOut(clip, sourceDuration(deepClone(clip)), 0);
  return clipStart(clip) + playedLength(full) + freezeSeconds(clip);
}

export function latestTrimStart(clip: TimelineClip): number {
  const probe = withOut(clip, sourceDuration(deepClone(clip)) - MIN_ITEM_LENGTH, 0);
  const toLastPlayable = timeToReach(speedSegments(probe), Number(probe.trim_out));
  return Math.min(clipEnd(clip) - MIN_ITEM_LENGTH, clipStart(clip) + toLastPlayable);
}

export function trimClipEndTo(clip: TimelineClip, time?: number | null): TimelineClip {
  const start = clipStart(clip);
  const wanted = time === null || time === undefined || !Number.isFinite(time) ? start + MIN_ITEM_LENGTH : time;
  const target = Math.max(MIN_ITEM_LENGTH, Math.min(maxClipEnd(clip), wanted) - start);
  const srcDur = sourceDuration(clip);
  const full = withOut(clip, srcDur, 0);
  const fullLength = playedLength(full);
  if (target <= fullLength + 1e-6) return { ...clip, trim_out: sourceTimeAt(full, target), freeze_frame_sec: 0 };
  const freeze = Math.round(Math.min(freezeSeconds(clip), target - fullLength) * 1e6) / 1e6;
  return { ...clip, trim_out: srcDur, freeze_frame_sec: freeze };
}

export function trimClipStartTo(clip: TimelineClip, time: number): TimelineClip {
  const end = clipEnd(clip);
  const freeze = freezeSeconds(clip);
  const fromZero = { ...clip, trim_in: 0, freeze_frame_sec: 0 };
  const a = playedLength(fromZero);
  const earliest = end - freeze - a;
  const newStart = clamp(numberOr(time, clipStart(clip)), earliest, end - MIN_ITEM_LENGTH);
  const newLength = Math.max(MIN_ITEM_LENGTH, end - newStart - freeze);
  return { ...clip, timeline_start: Math.max(0, newStart), trim_in: sourceTimeAt(fromZero, Math.max(0, a - newLength)) };
}

export function canSplitClipAt(clip: TimelineClip, time: number): boolean {
  const local = time - clipStart(clip);
  return local > EDIT_MARGIN && local < playedLength(clip) - EDIT_MARGIN;
}

export function splitClipAt(clip: TimelineClip, localTime: number): { left: TimelineClip; right: TimelineClip } {
  const point = clamp(localTime, EDIT_MARGIN, playedLength(clip) - EDIT_MARGIN);
  const s = sourceTimeAt(clip, point);
  const start = clipStart(clip);
  const left = reanchorKeyframes(clip, { ...deepClone(clip), trim_out: s, freeze_frame_sec: 0 });
  const right = reanchorKeyframes(clip, { ...deepClone(clip), id: newClipId(), timeline_start: start + point, trim_in: s, trim_out: clip.trim_out });
  return { left, right };
}

// Overlays

export const overlayStart = (overlay: Overlay) => Math.max(0, numberOr(overlay.timeline_start, 0));
export const overlayDuration = (overlay: Overlay) => Math.max(MIN_ITEM_LENGTH, numberOr(overlay.duration, 3));
export const overlayEnd = (overlay: Overlay) => overlayStart(overlay) + overlayDuration(overlay);

export function isVideoOverlay(overlay: Overlay): boolean {
  const kind = metaOf(overlay).kind;
  return kind === "webm" || kind === "video" || overlay.type === "webm" || overlay.type === "video";
}

function overlaySourceDuration(overlay: Overlay): number {
  const known = Number(metaOf(overlay).duration_sec);
  if (Number.isFinite(known) && known > 0) return known;
  const d = Number(overlay.duration);
  if (Number.isFinite(d) && d > 0) return d;
  return overlay.type === "sticker" || metaOf(overlay).kind === "image" ? 3 : 5;
}

export function overlayMaxEnd(overlay: Overlay): number {
  return overlayStart(overlay) + Math.max(MIN_ITEM_LENGTH, overlaySourceDuration(overlay) - Math.max(0, numberOr(overlay.trim_in, 0)));
}

export function resizeOverlay(overlay: Overlay, { start, duration }: { start?: number | null; duration?: number | null }): Overlay {
  const next = deepClone(overlay);
  const oldStart = overlayStart(overlay);
    const hasStart = start !== null && start !== undefined && Number.isFinite(start);
  const hasDuration = duration !== null && duration !== undefined && Number.isFinite(duration);
  if (hasStart) {
    let s = Math.max(0, start!);
    if (isVideoOverlay(overlay)) {
      const oldTrim = Math.max(0, numberOr(overlay.trim_in, 0));
      const trimIn = Math.max(0, oldTrim + (s - oldStart));
      s = oldStart + (trimIn - oldTrim);
      next.trim_in = trimIn;
    }
    next.timeline_start = Math.max(0, s);
  }
  if (hasDuration) {
    let d = Math.max(MIN_ITEM_LENGTH, duration!);
    if (hasStart) d = start! + duration! - next.timeline_start;
    if (isVideoOverlay(overlay)) d = Math.min(d, overlayMaxEnd(next) - next.timeline_start);
    next.duration = Math.max(MIN_ITEM_LENGTH, d);
  }
  return reanchorKeyframes(overlay, next, { overlay: true });
}

export function splitOverlayAt(overlay: Overlay, localTime: number): { left: Overlay; right: Overlay } | null {
  const duration = overlayDuration(overlay);
  if (!(localTime > EDIT_MARGIN && localTime < duration - EDIT_MARGIN)) return null;
  const point = clamp(localTime, MIN_ITEM_LENGTH, duration - MIN_ITEM_LENGTH);
  const left = { ...deepClone(overlay), duration: point };
  const right: Overlay = { ...deepClone(overlay), id: newOverlayId(), timeline_start: overlayStart(overlay) + point, duration: Math.max(MIN_ITEM_LENGTH, duration - point) };
  if (isVideoOverlay(overlay)) right.trim_in = Math.max(0, numberOr(overlay.trim_in, 0)) + point;
  return { left: reanchorKeyframes(overlay, left, { overlay: true }), right: reanchorKeyframes(overlay, right, { overlay: true }) };
}
