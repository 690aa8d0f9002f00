// What the preview monitor is fed from the composition at the playhead: stream addresses,
// the warm-up of the next clip, the layer and audio lists, and the playhead hand-back rules.
import { recordedClipStreamUrl, sniplineAssetPreviewAudioUrl, sniplineAssetStreamUrl } from "../../../lib/api-urls";
import { type Body, findClip, metaOf } from "./body-utils";
import type { AssetRecord } from "./media-records";
import type { TimelineClip } from "./project-body";
import { clipEnd, clipStart, speedAt } from "./clip-timing";
import { type AudioItem, type ClipFrame, topFrameAt } from "./composition";
import { timelineOffsetOf } from "./timeline-layout";

export type AssetLookup = (id: unknown) => AssetRecord | null;

const positiveId = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : null;
};

export function directStreamUrl(clip: TimelineClip | null | undefined, assetById: AssetLookup): string | null {
  if (!clip) return null;
  const meta = metaOf(clip);
  if (clip.source_type === "file" && meta.asset_id !== null && meta.asset_id !== undefined && meta.asset_id !== "") {
    const asset = assetById(meta.asset_id);
    return sniplineAssetStreamUrl(meta.asset_id, asset?.preview_proxy_version ?? meta.preview_proxy_version ?? undefined);
  }
  const source = positiveId(clip.source_id);
  return source !== null ? recordedClipStreamUrl(source) : null;
}

export function audioSourceUrl(body: Body, clip: TimelineClip, assetById: AssetLookup): string | null {
  const meta = metaOf(clip);
  if (meta.asset_id !== null && meta.asset_id !== undefined && meta.asset_id !== "") {
    const asset = assetById(meta.asset_id);
    const version = asset?.preview_proxy_version ?? meta.preview_proxy_version ?? undefined;
    const linkedFrom = meta.source_clip_id ? findClip(body, meta.source_clip_id) : null;
    if (linkedFrom && linkedFrom.track.type === "video") return sniplineAssetPreviewAudioUrl(meta.asset_id, version);
    return sniplineAssetStreamUrl(meta.asset_id, version);
  }
  const source = positiveId(clip.source_id);
  return source !== null ? recordedClipStreamUrl(source) : null;
}

// The next clip is warmed up while playing when it starts right at the main clip's end and that end is near.
export function shouldWarmUp({ isPlaying, main, next, playhead }: { isPlaying: boolean; main: ClipFrame | null; next: ClipFrame | null; playhead: number }): boolean {
  if (!isPlaying || !main || !next) return false;
  if (Math.abs(clipStart(next.clip) - main.clipEnd) > 0.05) return false;
  const ahead = main.clipEnd - playhead;
  return ahead >= -0.02 && ahead <= Math.max(0.25, 6);
}

export interface MonitorAudio {
  id: string;
  trackId: string;
  src: string;
  sourceTime: number;
  playbackRate: number;
  reversePlayback: boolean;
  preservePitch: boolean;
  muted: boolean;
  volume: number;
  preloadOnly?: boolean;
}

export function monitorAudioItems(body: Body, audible: AudioItem[], upcoming: AudioItem[], assetById: AssetLookup): MonitorAudio[] {
  const seen = new Set<string>();
  const out: MonitorAudio[] = [];
  for (const item of [...audible, ...upcoming]) {
    const key = `${item.trackId}:${item.id}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const clip = item.clip;
    const src = audioSourceUrl(body, clip, assetById);
    if (!src) continue;
    out.push({ id: item.id, trackId: item.trackId, src, sourceTime: item.sourceTime, playbackRate: item.playbackRate, reversePlayback: item.reversePlayback, preservePitch: item.preservePitch, muted: item.muted, volume: item.volume, preloadOnly: item.preloadOnly });
  }
  return out;
}

export const clipSpeedAt = (frame: ClipFrame) => speedAt(frame.clip, frame.localTime);

export interface HandBackInput {
  body: Body;
  playhead: number;
  furthest: number;
  isPlaying: boolean;
  length: number;
  msSinceUserSeek: number;
  main: ClipFrame | null;
  next: ClipFrame | null;
  sourceTime: number;
  clipId: string | null;
  timelineSec: number;
}

export type HandBack = { action: "ignore" } | { action: "move"; playhead: number; furthest: number; stop?: boolean };

// How a media-time report from the monitor moves the playhead.
export function handBack(i: HandBackInput): HandBack {
  const ignore: HandBack = { action: "ignore" };
  if (i.msSinceUserSeek < 300) return ignore;
  const a = Math.max(i.playhead, i.furthest);
  const found = i.clipId ? findClip(i.body, i.clipId) : null;
  const clip = found?.clip ?? i.main?.clip ?? null;
  let l: number;
  if (Number.isFinite(i.timelineSec)) l = i.timelineSec;
  else if (clip) l = clipStart(clip) + timelineOffsetOf(clip, i.sourceTime);
  else l = i.sourceTime;
  if (!Number.isFinite(l)) return ignore;
  const u = clip ? clipEnd(clip) : (i.main?.clipEnd ?? Infinity);
  const onTop = topFrameAt(i.body, a);
  if (clip && onTop && String(onTop.clip.id) !== String(clip.id) && a >= u - 0.02) return ignore;
  const forward = i.isPlaying && clip?.reverse !== true;
  if (forward && l >= u - 0.02) {
    if (a >= u - 0.015) {
      if (l <= a) return ignore;
    } else if (clip) {
      if (i.next) {
        const p = Math.max(a, i.next.resumeTimelineSec ?? clipStart(i.next.clip));
        return { action: "move", playhead: p, furthest: p };
      }
      const p = Math.max(a, u);
      if (p >= i.length - 0.015) return { action: "move", playhead: i.length, furthest: i.length, stop: true };
      return { action: "move", playhead: p, furthest: p };
    }
  }
  if (forward && l <= a) return ignore;
  return { action: "move", playhead: l, furthest: l };
}

// Whether the animation-frame clock, rather than the main stream, moves the playhead.
export function needsFrameClock(main: ClipFrame | null, mainStream: string | null): boolean {
  if (!main || !mainStream) return true;
  return main.clip.reverse === true || main.frozen || main.freezePlayback === true;
}

export function stepClock(playhead: number, elapsedSec: number, length: number): { playhead: number; stop: boolean } {
  const next = playhead + Math.min(0.1, Math.max(0, elapsedSec));
  return next >= length ? { playhead: length, stop: true } : { playhead: next, stop: false };
}

