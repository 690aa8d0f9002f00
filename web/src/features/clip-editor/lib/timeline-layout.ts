// What the timeline draws, derived from the body: rows and their items, the timeline length,
// ruler ticks, marker and kill-marker stacking, the visible range and both kinds of snapping.
import { type Body, clipsOf, metaOf, overlayRowId, overlaysOf, tracksOf } from "./body-utils";
import type { AudioKeyframe, Overlay, TimelineClip, Track, TransformKeyframe } from "./project-body";
import { clamp, isFiniteNumber, numberOr } from "../../../lib/numbers";
import { clipDuration, clipEnd, clipStart, overlayDuration, overlayEnd, overlayStart, sourceSpan, speedSegments } from "./clip-timing";
import { clipRef, overlayRef, transitionEdges, type TransitionEdge } from "./transitions";
import { clipDisplayName } from "./media-clips";

export const HEADER_WIDTH = 128;
export const ROW_HEIGHTS = { overlay: 46, video: 58, audio: 48 } as const;
export const ROW_GAP = 2;
export const DROP_LANE_HEIGHT = 26;
export const BASE_PPS = 44;
export const MIN_LENGTH = 30;
export const DEFAULT_MARKER_COLOR = "#f59e0b";

export type RowType = "overlay" | "video" | "audio";

interface RowItemBase {
  id: string;
  label: string;
  start: number;
  width: number;
  edges: TransitionEdge[];
}

// A block of a row: a clip on a track row, an overlay on an overlay row.
export type RowItem = RowItemBase & ({ kind: "clip"; item: TimelineClip } | { kind: "overlay"; item: Overlay });

export interface TimelineRow {
  id: string;
  type: RowType;
  label: string;
  height: number;
  hidden: boolean;
  locked: boolean;
  muted: boolean;
  editable: boolean;
  removable: boolean;
  track: Track | null;
  items: RowItem[];
}

type Translate = (key: string, params?: Record<string, unknown>) => string;

export const pixelsPerSecond = (zoom: number) => BASE_PPS * zoom;

export function overlayLabel(o: Overlay): string {
  const meta = metaOf(o);
  const text = o.text && typeof o.text === "object" ? o.text.content : null;
  return String(meta.name || text || o.type || "叠层").slice(0, 12);
}

export function timelineRows(body: Body, t: Translate, canRemoveTrack: (id: string) => boolean): TimelineRow[] {
  const rows: TimelineRow[] = [];
  const declared = Array.isArray(body?.overlay_tracks) && body.overlay_tracks.length ? body.overlay_tracks : [{ id: "ot1" }];
  const overlays = overlaysOf(body);
  declared.forEach((track: { id: unknown; label?: unknown; locked?: unknown; hidden?: unknown }, index: number) => {
    const id = String(track.id);
    const items = overlays
      .filter((o) => overlayRowId(o) === id)
      .map((o): RowItem => ({ kind: "overlay", id: String(o.id), label: overlayLabel(o), start: overlayStart(o), width: overlayDuration(o), item: o, edges: transitionEdges(body, overlayRef(o)) }));
    const locked = track.locked === true;
    rows.push({
      id,
      type: "overlay",
      label: track.label ? String(track.label) : t("snipline.track.overlayDefault", { index: index + 1 }),
      height: ROW_HEIGHTS.overlay,
      hidden: track.hidden === true,
      locked,
      muted: false,
      editable: !locked,
      removable: declared.length > 1 && !locked && items.length === 0,
      track: null,
      items,
    });
  });
  const media = tracksOf(body);
  for (const type of ["video", "audio"] as const) {
    for (const track of media.filter((tr) => tr.type === type)) {
      const name = String(track.label || track.id);
      const label = track.name ? String(track.name) : t(type === "video" ? "snipline.track.videoLabel" : "snipline.track.audioLabel", { name });
      rows.push({
        id: String(track.id),
        type,
        label,
        height: ROW_HEIGHTS[type],
        hidden: track.hidden === true,
        locked: track.locked === true,
        muted: track.muted === true,
        editable: track.locked !== true,
        removable: canRemoveTrack(String(track.id)),
        track,
        items: clipsOf(track).map((c): RowItem => ({ kind: "clip", id: String(c.id), label: clipDisplayName(c).slice(0, 18), start: clipStart(c), width: clipDuration(c), item: c, edges: transitionEdges(body, clipRef(c, String(track.id))) })),
      });
    }
  }
  return rows;
}

export function timelineLength(body: Body | null | undefined): number {
  let end = MIN_LENGTH;
  for (const track of tracksOf(body)) for (const c of clipsOf(track)) end = Math.max(end, clipEnd(c));
  for (const o of overlaysOf(body)) end = Math.max(end, overlayEnd(o));
  for (const m of Array.isArray(body?.markers) ? body!.markers : []) end = Math.max(end, numberOr(m?.time_sec, 0));
  return end;
}

export function rulerStep(pps: number): number {
  if (pps >= 76) return 1;
  if (pps >= 38) return 2;
  if (pps >= 18) return 5;
  if (pps >= 8) return 10;
  if (pps >= 4) return 20;
  return 30;
}

const two = (n: number) => String(n).padStart(2, "0");
export function rulerLabel(seconds: number): string {
  const s = Math.floor(Math.max(0, seconds));
  return `${two(Math.floor(s / 60))}:${two(s % 60)}`;
}

export function rulerTicks(pps: number, range: { start: number; end: number }, length: number): number[] {
  const step = rulerStep(pps);
  const out: number[] = [];
  const last = Math.min(length, range.end);
  for (let t = Math.floor(range.start / step) * step; t <= last + 1e-9; t += step) out.push(t);
  return out;
}

// First-fit stacking: an entry goes to the first level whose last entry is at least `gap` pixels to its left.
export function stackLevels(xs: number[], gap: number): number[] {
  const lastX: number[] = [];
  return xs.map((x) => {
    let level = lastX.findIndex((prev) => x - prev >= gap);
    if (level < 0) {
      level = lastX.length;
      lastX.push(x);
    } else lastX[level] = x;
    return level;
  });
}

export const rulerHeight = (highestLevel: number) => Math.max(34, Math.min(78, 34 + highestLevel * 6));

export interface KillMarker {
  video_sec: number;
  kind: "kill" | "death";
  perspective?: string;
  tick?: number;
  round?: number;
  victim?: string;
  weapon?: string;
  headshot?: boolean;
  kill_index?: number;
}

export function killMarkersOf(clip: TimelineClip): KillMarker[] {
  const raw = metaOf(clip).kill_markers;
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((m) => m && typeof m === "object" && isFiniteNumber(m.video_sec) && m.video_sec >= 0)
    .map((m) => ({ ...m, kind: m.kind === "death" ? "death" : "kill" }) as KillMarker)
    .sort((a, b) => a.video_sec - b.video_sec);
}

// Play time from trim in to a source position of the clip, over its speed segments.
export function timelineOffsetOf(clip: TimelineClip, sourceSec: number): number {
  const t0 = Math.max(0, numberOr(clip.trim_in, 0));
  const pos = clamp(sourceSec, t0, t0 + sourceSpan(clip));
  let total = 0;
  for (const seg of speedSegments(clip)) {
    if (seg.sourceStart >= pos) break;
    total += (Math.min(pos, seg.sourceEnd) - seg.sourceStart) / seg.speed;
  }
  return total;
}

export interface PlacedKillMarker extends KillMarker {
  id: string;
  time: number;
  clipId: string;
}

export function killMarkerTime(clip: TimelineClip, videoSec: number): number | null {
  const t0 = Math.max(0, numberOr(clip.trim_in, 0));
  const span = sourceSpan(clip);
  if (videoSec < t0 - 0.0001 || videoSec > t0 + span + 0.0001) return null;
  const pos = clip.reverse === true ? t0 + span - (videoSec - t0) : videoSec;
  return clipStart(clip) + timelineOffsetOf(clip, pos);
}

export function placedKillMarkers(body: Body): { markers: PlacedKillMarker[]; spans: { clipId: string; start: number; end: number }[] } {
  const markers: PlacedKillMarker[] = [];
  const spans: { clipId: string; start: number; end: number }[] = [];
  for (const track of tracksOf(body)) {
    if (track.type !== "video" || track.hidden) continue;
    for (const clip of clipsOf(track)) {
      const own = killMarkersOf(clip);
      if (!own.length) continue;
      spans.push({ clipId: String(clip.id), start: clipStart(clip), end: clipEnd(clip) });
      for (const m of own) {
        const time = killMarkerTime(clip, m.video_sec);
        if (time === null) continue;
        markers.push({ ...m, time, clipId: String(clip.id), id: `${clip.id}:${m.tick ?? m.video_sec}:${m.perspective ?? m.kind}` });
      }
    }
  }
  markers.sort((a, b) => a.time - b.time);
  return { markers, spans };
}

export function killMarkerLabel(m: KillMarker, t: Translate): string {
  const parts: string[] = [];
  parts.push(m.perspective === "victim" ? t("snipline.killAxis.victimView") : t(m.kind === "death" ? "snipline.killAxis.death" : "snipline.killAxis.kill"));
  if (m.round !== undefined && m.round !== null) parts.push(t("snipline.killAxis.round", { round: m.round }));
  if (m.victim) parts.push(String(m.victim));
  if (m.weapon) parts.push(String(m.weapon));
  if (m.headshot) parts.push(t("snipline.killAxis.headshot"));
  if (numberOr(m.kill_index, 0) >= 2) parts.push(t("snipline.killAxis.multiKill", { count: m.kill_index }));
  return parts.join(" · ");
}

export interface VisibleRange {
  start: number;
  end: number;
}

export function visibleRange(scrollLeft: number, width: number, pps: number): VisibleRange {
  if (width <= 0) return { start: 0, end: Infinity };
  const x = Math.max(0, scrollLeft - HEADER_WIDTH);
  return { start: Math.max(0, (x - width) / pps), end: (x + 2 * width) / pps };
}

// A new range replaces the old one only when one of its ends moved by 0.02 s or more.
export const rangeChanged = (a: VisibleRange, b: VisibleRange) => Math.abs(a.start - b.start) >= 0.02 || Math.abs(a.end - b.end) >= 0.02 || (a.end === Infinity) !== (b.end === Infinity);

export const itemVisible = (start: number, width: number, range: VisibleRange) => start + Math.max(0.001, width) >= range.start && start <= range.end;

// Snap points of ruler and lanes: 0, every block edge, markers and shown kill markers.
export function pointSnapCandidates(body: Body, killTimes: number[] = []): number[] {
  const out = [0];
  for (const track of tracksOf(body)) for (const c of clipsOf(track)) out.push(clipStart(c), clipEnd(c));
  for (const o of overlaysOf(body)) out.push(overlayStart(o), overlayEnd(o));
  for (const m of Array.isArray(body?.markers) ? body.markers : []) {
    const t = numberOr(m?.time_sec, -1);
    if (t >= 0) out.push(t);
  }
  out.push(...killTimes);
  return [...new Set(out.map((v) => Math.round(v * 1000) / 1000))].sort((a, b) => a - b);
}

// The nearest point within min(0.5, 9 ÷ pps) seconds; equal distances go to the later point.
export function pointSnap(time: number, points: number[], pps: number): { time: number; guide: number | null } {
  const threshold = Math.min(0.5, 9 / pps);
  let best: number | null = null;
  let bestD = Infinity;
  for (const p of points) {
    const d = Math.abs(p - time);
    if (d <= threshold && d <= bestD) {
      best = p;
      bestD = d;
    }
  }
  return best === null ? { time, guide: null } : { time: best, guide: best };
}

export const dragSnapRadius = (pps: number) => clamp(9 / pps, 0.08, 0.24);

export function dragSnapCandidates(body: Body, playhead: number, exclude: Set<string>): number[] {
  const out = [0, playhead];
  for (const track of tracksOf(body)) for (const c of clipsOf(track)) if (!exclude.has(String(c.id))) out.push(clipStart(c), clipEnd(c));
  for (const o of overlaysOf(body)) if (!exclude.has(String(o.id))) out.push(overlayStart(o), overlayEnd(o));
  for (const m of Array.isArray(body?.markers) ? body.markers : []) {
    const t = numberOr(m?.time_sec, -1);
    if (t >= 0) out.push(t);
  }
  return out;
}

// Aligns either the item's start or its end with the closest candidate within the radius.
export function dragSnap(start: number, width: number, candidates: number[], pps: number): { start: number; guide: number | null } {
  const radius = dragSnapRadius(pps);
  let best: { start: number; guide: number } | null = null;
  let bestD = radius;
  for (const p of candidates) {
    for (const tryStart of [p, p - width]) {
      if (tryStart < 0) continue;
      const d = Math.abs(tryStart - start);
      if (d <= bestD) {
        bestD = d;
        best = { start: tryStart, guide: p };
      }
    }
  }
  return best ?? { start, guide: null };
}

// Start and keyframe times of the selected items, for the previous/next keyframe buttons.
export function selectionKeyframeTimes(body: Body, ids: string[]): number[] {
  const set = new Set(ids);
  const times: number[] = [];
  const add = (item: { keyframes?: TransformKeyframe[]; audio_keyframes?: AudioKeyframe[] }, start: number) => {
    times.push(start);
    for (const list of [item.keyframes, item.audio_keyframes]) for (const k of Array.isArray(list) ? list : []) if (isFiniteNumber(k?.time_sec)) times.push(start + k.time_sec);
  };
  for (const track of tracksOf(body)) for (const c of clipsOf(track)) if (set.has(String(c.id))) add(c, clipStart(c));
  for (const o of overlaysOf(body)) if (set.has(String(o.id))) add(o, overlayStart(o));
  return [...new Set(times.map((v) => Math.round(v * 10000) / 10000))].sort((a, b) => a - b);
}

export function timelineMarkerTime(seconds: number): string {
  return rulerLabel(seconds);
}

export const transitionTypeName = (type: string, t: Translate) =>
  ["cut", "fade", "flash", "dip", "zoom", "wipe_l", "wipe_r", "slide_up", "slide_down"].includes(type) ? t(`snipline.transition.${type}`) : type;
