import { describe, expect, it } from "vitest";
import {
  canSplitClipAt,
  clipDuration,
  maxClipEnd,
  playedLength,
  resizeOverlay,
  sourceTimeAt,
  speedAt,
  speedSegments,
  splitClipAt,
  splitOverlayAt,
  trimClipEndTo,
  trimClipStartTo,
} from "./clip-timing";
import { normalizeTransform, transformAt, upsertKeyframe, moveKeyframe, applyMotionPreset, updateTransformAtTime } from "./keyframes";
import { setVolumeAtTime, upsertAudioKeyframe, volumeAt } from "./audio-envelope";
import { firstClip, keyframeXs, looseBody, looseClip, looseOverlay } from "../../../test-support/loose-body";

const clip = (over: Record<string, unknown> = {}) => looseClip({ id: "c", timeline_start: 0, trim_in: 2, trim_out: 6, meta: { duration_sec: 10 }, ...over });

describe("clip timing", () => {
  it("plays trims at speed and adds the freeze", () => {
    const c = clip({ speed: 2 });
    expect(playedLength(c)).toBe(2);
    expect(clipDuration({ ...c, freeze_frame_sec: 1.5 })).toBe(3.5);
    expect(sourceTimeAt(c, 1)).toBe(4);
  });

  it("follows a speed ramp segment by segment", () => {
    const c = clip({ speed_keyframes: [{ source_sec: 2, speed: 1 }, { source_sec: 4, speed: 0.5 }] });
    expect(speedSegments(c)).toEqual([
      { sourceStart: 2, sourceEnd: 4, speed: 1 },
      { sourceStart: 4, sourceEnd: 6, speed: 0.5 },
    ]);
    expect(playedLength(c)).toBe(6);
    expect(sourceTimeAt(c, 4)).toBe(5);
    expect(speedAt(c, 3)).toBe(0.5);
    expect(playedLength(clip({ speed: 2, speed_keyframes: [{ source_sec: 3, speed: 0.5 }] }))).toBe(2);
  });

  it("trims the end no further than the source and only shortens a freeze", () => {
    const noFreeze = clip();
    expect(maxClipEnd(noFreeze)).toBe(8);
    expect(trimClipEndTo(noFreeze, 20)).toMatchObject({ trim_out: 10, freeze_frame_sec: 0 });
    const frozen = clip({ trim_out: 10, freeze_frame_sec: 2 });
    expect(trimClipEndTo(frozen, 30)).toMatchObject({ trim_out: 10, freeze_frame_sec: 2 });
    expect(trimClipEndTo(frozen, 9)).toMatchObject({ trim_out: 10, freeze_frame_sec: 1 });
    expect(trimClipEndTo(frozen, 3)).toMatchObject({ trim_out: 5, freeze_frame_sec: 0 });
  });

  it("trims the start keeping the end fixed", () => {
    const c = clip({ timeline_start: 10 });
    expect(trimClipStartTo(c, 11)).toMatchObject({ timeline_start: 11, trim_in: 3 });
    expect(trimClipStartTo(c, 0)).toMatchObject({ timeline_start: 8, trim_in: 0 });
    expect(trimClipStartTo(c, 20)).toMatchObject({ trim_in: 5.9 });
  });

  it("splits inside the played part only, moving a point near the edge to the margin", () => {
    const { left, right } = splitClipAt(clip({ timeline_start: 1 }), 0.02);
    expect(left).toMatchObject({ id: "c", trim_out: 2.05, freeze_frame_sec: 0 });
    expect(right).toMatchObject({ timeline_start: 1.05, trim_in: 2.05, trim_out: 6 });
    expect(right.id).toMatch(/^clip-[0-9a-f]{12}$/);
    const frozen = clip({ freeze_frame_sec: 2 });
    expect(canSplitClipAt(frozen, 3)).toBe(true);
    expect(canSplitClipAt(frozen, 4.5)).toBe(false);
  });

  it("resizes and splits overlays, moving a video overlay's trim with its start", () => {
    const video = looseOverlay({ id: "o", type: "webm", timeline_start: 2, duration: 4, trim_in: 1, meta: { kind: "webm", duration_sec: 6 } });
    expect(resizeOverlay(video, { start: 0 })).toMatchObject({ timeline_start: 1, trim_in: 0, duration: 4 });
    expect(resizeOverlay(video, { duration: 10 })).toMatchObject({ duration: 5 });
    expect(resizeOverlay(video, { start: 3, duration: 3 })).toMatchObject({ timeline_start: 3, trim_in: 2, duration: 3 });
    const parts = splitOverlayAt(video, 1)!;
    expect(parts.left).toMatchObject({ id: "o", duration: 1 });
    expect(parts.right).toMatchObject({ timeline_start: 3, duration: 3, trim_in: 2 });
    expect(splitOverlayAt(video, 0.04)).toBeNull();
  });
});

describe("keyframes", () => {
  const body = (over: Record<string, unknown> = {}) =>
    looseBody({
      schema_version: 3,
      output: { fps: 60 },
      tracks: [{ id: "v1", type: "video", clips: [clip({ timeline_start: 0, trim_in: 0, trim_out: 4, ...over })] }],
      overlays: [],
    });
  const target = { kind: "clip" as const, itemId: "c", trackId: "v1" };

  it("interpolates between keyframes and ignores the base transform", () => {
    const item = { timeline_start: 0, duration: 4, transform: { x: 0.1 }, keyframes: [{ time_sec: 1, transform: { x: 0 } }, { time_sec: 3, transform: { x: 1 } }] };
    expect(transformAt(item, 2).x).toBeCloseTo(0.5);
    expect(transformAt(item, 0).x).toBe(0);
    expect(transformAt({ timeline_start: 0, duration: 4, transform: { x: 0.1 } }, 2).x).toBe(0.1);
    expect(normalizeTransform({ scale: 50, opacity: -1, x: "a" })).toMatchObject({ scale: 20, opacity: 0, x: 0.5 });
  });

  it("inserts, moves on the frame grid and edits keyframes", () => {
    const one = upsertKeyframe(body(), { ...target, playheadSec: 1 });
    expect(one.changed).toBe(true);
    const moved = moveKeyframe(one.body, { ...target, fromPlayheadSec: 1, toPlayheadSec: 2.0071 });
    expect(firstClip(moved.body).keyframes?.[0]?.time_sec).toBeCloseTo(2, 9);
    const coarse = moveKeyframe(looseBody({ ...one.body, output: { fps: 500 } }), { ...target, fromPlayheadSec: 1, toPlayheadSec: 2.0071 });
    expect(firstClip(coarse.body).keyframes?.[0]?.time_sec).toBeCloseTo(2.00833, 4);
    expect(moveKeyframe(one.body, { ...target, fromPlayheadSec: 3, toPlayheadSec: 2 }).changed).toBe(false);
    const patched = updateTransformAtTime(one.body, { ...target, playheadSec: 1.02, patch: { x: 0.2 } });
    expect(firstClip(patched.body).keyframes?.[0]?.transform.x).toBe(0.2);
    const locked = looseBody({ ...one.body, tracks: [{ ...one.body.tracks[0], locked: true }] });
    expect(moveKeyframe(locked, { ...target, fromPlayheadSec: 1, toPlayheadSec: 2 }).changed).toBe(false);
  });

  it("motion presets write a start and an end keyframe", () => {
    const res = applyMotionPreset(body({ transform: { x: 0.9 } }), { ...target, preset: "pan_left" });
    expect(keyframeXs(firstClip(res.body))).toEqual([
      [0, 1],
      [4, expect.closeTo(0.68, 9)],
    ]);
    expect(applyMotionPreset(body(), { ...target, preset: "spin" }).changed).toBe(false);
  });

  it("audio keyframes hold the envelope and refuse locked tracks", () => {
    const res = upsertAudioKeyframe(body({ volume: 2 }), { clipId: "c", trackId: "v1", playheadSec: 1 });
    expect(firstClip(res.body).audio_keyframes).toEqual([{ time_sec: 1, volume: 2 }]);
    const set = setVolumeAtTime(res.body, { clipId: "c", trackId: "v1", playheadSec: 1.03, volume: 9 });
    expect(firstClip(set.body).audio_keyframes).toEqual([{ time_sec: 1, volume: 5 }]);
    const ramp = looseClip({ trim_in: 0, trim_out: 4, audio_keyframes: [{ time_sec: 0, volume: 0 }, { time_sec: 2, volume: 1 }] });
    expect(volumeAt(ramp, 1)).toBe(0.5);
    const locked = looseBody({ ...body(), tracks: [{ ...body().tracks[0], locked: true }] });
    expect(upsertAudioKeyframe(locked, { clipId: "c", trackId: "v1", playheadSec: 1 }).changed).toBe(false);
  });

  it("split keeps keyframes at their timeline positions", () => {
    const c = clip({ trim_in: 0, trim_out: 4, keyframes: [{ time_sec: 0, transform: { x: 0 } }, { time_sec: 4, transform: { x: 1 } }] });
    const { left, right } = splitClipAt(c, 2);
    expect(keyframeXs(left)).toEqual([
      [0, 0],
      [2, 0.5],
    ]);
    expect(keyframeXs(right)).toEqual([
      [0, 0.5],
      [2, 1],
    ]);
  });
});
