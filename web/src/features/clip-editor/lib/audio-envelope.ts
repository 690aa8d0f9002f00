// Clip gain and the audio-volume keyframes (the envelope) of a clip.
import { GAIN_LIMITS, MIN_ITEM_LENGTH, SPEED_LIMITS } from "./project-contract";
import { type Body, deepClone, findClip, frameStep, metaOf } from "./body-utils";
import type { TimelineClip } from "./project-body";
import { clamp, isFiniteNumber, numberOr } from "../../../lib/numbers";
import { clipDuration, clipStart } from "./clip-timing";
import type { EditResult } from "./keyframes";
import { isRecord } from "../../../lib/api/narrow";

const TOL = 0.04;

export function clipGain(v: unknown, fallback = 1): number {
  const n = typeof v === "number" ? v : v === null || v === undefined || v === "" ? NaN : Number(v);
  return Number.isFinite(n) ? clamp(n, GAIN_LIMITS.clip[0], GAIN_LIMITS.clip[1]) : fallback;
}

export function audioSpan(clip: TimelineClip): number {
  const own = Number(clip.duration);
  if (Number.isFinite(own) && own > 0) return own;
  const trimIn = numberOr(clip.trim_in, 0);
  let span: number;
  if (isFiniteNumber(clip.trim_out)) span = clip.trim_out - trimIn;
  else {
    const d = Number(metaOf(clip).duration_sec);
    span = (Number.isFinite(d) && metaOf(clip).duration_sec !== null ? d : 5) - trimIn;
  }
  span = Math.max(MIN_ITEM_LENGTH, span);
  const speed = Number(clip.speed);
  const rate = Number.isFinite(speed) && speed > 0 ? clamp(speed, SPEED_LIMITS[0], SPEED_LIMITS[1]) : 1;
  return Math.max(MIN_ITEM_LENGTH, span / rate);
}

export interface AudioKeyframe {
  time_sec: number;
  volume: number;
}

export function normalizedAudioKeyframes(clip: TimelineClip, span = audioSpan(clip)): AudioKeyframe[] {
  const base = clipGain(clip.volume);
  return (Array.isArray(clip.audio_keyframes) ? clip.audio_keyframes : [])
    .filter(isRecord)
    .map((k: { time_sec?: unknown; volume?: unknown }) => ({ time_sec: clamp(numberOr(k.time_sec, 0), 0, span), volume: clipGain(k.volume, base) }))
    .sort((a: AudioKeyframe, b: AudioKeyframe) => a.time_sec - b.time_sec);
}

export function volumeAt(clip: TimelineClip, time: number, span = audioSpan(clip)): number {
  const local = clamp(numberOr(time, 0), 0, span);
  const kfs = normalizedAudioKeyframes(clip, span);
  if (!kfs.length) return clipGain(clip.volume);
  if (local <= kfs[0].time_sec) return kfs[0].volume;
  const last = kfs[kfs.length - 1];
  if (local >= last.time_sec) return last.volume;
  for (let i = 0; i + 1 < kfs.length; i += 1) {
    const a = kfs[i];
    const b = kfs[i + 1];
    if (local >= a.time_sec && local <= b.time_sec) {
      return clamp(a.volume + ((b.volume - a.volume) * (local - a.time_sec)) / Math.max(1e-4, b.time_sec - a.time_sec), 0, 5);
    }
  }
  return last.volume;
}

interface AudioTarget {
  clipId: string;
  trackId: string;
}

function editClip(body: Body, target: AudioTarget, fn: (clip: TimelineClip, span: number) => boolean): EditResult {
  const copy = deepClone(body);
  const found = findClip(copy, target.clipId, target.trackId);
  if (!found || found.track.locked === true) return { changed: false, body };
  return fn(found.clip, clipDuration(found.clip)) ? { changed: true, body: copy } : { changed: false, body };
}

const same = (a: unknown, b: unknown) => JSON.stringify(a ?? []) === JSON.stringify(b ?? []);

export function upsertAudioKeyframe(body: Body, target: AudioTarget & { playheadSec: number }): EditResult {
  return editClip(body, target, (clip, span) => {
    const t = clamp(target.playheadSec - clipStart(clip), 0, span);
    const volume = volumeAt(clip, t, span);
    const next = [...normalizedAudioKeyframes(clip, span).filter((k) => Math.abs(k.time_sec - t) > TOL), { time_sec: t, volume }].sort((a, b) => a.time_sec - b.time_sec);
    if (same(next, clip.audio_keyframes)) return false;
    clip.audio_keyframes = next;
    return true;
  });
}

export function removeAudioKeyframe(body: Body, target: AudioTarget & { playheadSec: number }): EditResult {
  return editClip(body, target, (clip, span) => {
    const t = target.playheadSec - clipStart(clip);
    const all = normalizedAudioKeyframes(clip, span);
    const kept = all.filter((k) => Math.abs(k.time_sec - t) > TOL);
    if (kept.length === all.length) return false;
    clip.audio_keyframes = kept;
    return true;
  });
}

export function moveAudioKeyframe(body: Body, target: AudioTarget & { fromPlayheadSec: number; toPlayheadSec: number }): EditResult {
  const step = frameStep(body);
  return editClip(body, target, (clip, span) => {
    const start = clipStart(clip);
    const to = clamp(Math.round((target.toPlayheadSec - start) / step) * step, 0, span);
    const list = normalizedAudioKeyframes(clip, span);
    const from = target.fromPlayheadSec - start;
    const moving = list.find((k) => Math.abs(k.time_sec - from) <= Math.max(TOL, step));
    if (!moving || Math.abs(moving.time_sec - to) <= 1e-6) return false;
    const rest = list.filter((k) => k !== moving && Math.abs(k.time_sec - to) > Math.max(TOL, step / 2));
    clip.audio_keyframes = [...rest, { ...moving, time_sec: to }].sort((a, b) => a.time_sec - b.time_sec);
    return true;
  });
}

export function setVolumeAtTime(body: Body, target: AudioTarget & { playheadSec: number; volume: number }): EditResult {
  return editClip(body, target, (clip, span) => {
    const volume = clipGain(target.volume, 0);
    const t = target.playheadSec - clipStart(clip);
    const list = normalizedAudioKeyframes(clip, span);
    const near = list.find((k) => Math.abs(k.time_sec - t) <= TOL);
    if (near) {
      const next = list.map((k) => (Math.abs(k.time_sec - near.time_sec) <= TOL ? { ...k, volume } : k));
      if (same(next, clip.audio_keyframes)) return false;
      clip.audio_keyframes = next;
      return true;
    }
    if (clip.volume === volume) return false;
    clip.volume = volume;
    return true;
  });
}
