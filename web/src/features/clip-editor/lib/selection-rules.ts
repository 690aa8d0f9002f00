// Selection closure (groups and video/audio links), snapping candidates and edit points.
import { type Body, clipsOf, metaOf, overlaysOf, tracksOf } from "./body-utils";
import type { AudioKeyframe, TransformKeyframe, VisualItem } from "./project-body";
import { numberOr } from "../../../lib/numbers";
import { clipEnd, clipStart, overlayEnd, overlayStart } from "./clip-timing";

export const SNAP_DISTANCE = 0.12;

function allItems(body: Body): VisualItem[] {
  return [...tracksOf(body).flatMap(clipsOf), ...overlaysOf(body)];
}

// The root clip of a link set and every clip linked from it.
export function linkSet(body: Body, clipId: string): string[] {
  const clips = tracksOf(body).flatMap(clipsOf);
  const clip = clips.find((c) => c.id === clipId);
  if (!clip) return [];
  const root = metaOf(clip).source_clip_id ? String(metaOf(clip).source_clip_id) : String(clip.id);
  const ids = [root, ...clips.filter((c) => String(metaOf(c).source_clip_id ?? "") === root).map((c) => String(c.id))];
  return [...new Set(ids)].filter((id) => clips.some((c) => String(c.id) === id));
}

export function groupMembers(body: Body, id: string): string[] {
  const items = allItems(body);
  const item = items.find((i) => String(i.id) === id);
  if (!item) return [];
  const group = metaOf(item).group_id;
  if (!group) return [id];
  return items.filter((i) => metaOf(i).group_id === group).map((i) => String(i.id));
}

export function selectionClosure(body: Body, id: string): string[] {
  const out: string[] = [id];
  const seen = new Set(out);
  for (let i = 0; i < out.length; i += 1) {
    for (const next of [...groupMembers(body, out[i]), ...linkSet(body, out[i])]) {
      if (!seen.has(next)) {
        seen.add(next);
        out.push(next);
      }
    }
  }
  return out;
}

function keyframeTimes(item: { keyframes?: TransformKeyframe[]; audio_keyframes?: AudioKeyframe[] }, start: number): number[] {
  const times: number[] = [];
  for (const list of [item.keyframes, item.audio_keyframes]) {
    for (const k of Array.isArray(list) ? list : []) {
      const t = start + numberOr(k?.time_sec, NaN);
      if (Number.isFinite(t) && t >= 0) times.push(t);
    }
  }
  return times;
}

export function snapCandidates(body: Body | null, playhead: number | null = null): number[] {
  const out = [0];
  if (playhead !== null && Number.isFinite(playhead)) out.push(playhead);
  for (const clip of tracksOf(body).flatMap(clipsOf)) out.push(clipStart(clip), clipEnd(clip));
  for (const clip of tracksOf(body).flatMap(clipsOf)) out.push(...keyframeTimes(clip, clipStart(clip)));
  for (const o of overlaysOf(body)) out.push(overlayStart(o), overlayEnd(o));
  for (const o of overlaysOf(body)) out.push(...keyframeTimes({ keyframes: o.keyframes }, overlayStart(o)));
  for (const m of Array.isArray(body?.markers) ? body.markers : []) out.push(numberOr(m?.time_sec, 0));
  return out;
}

export function snapTime(body: Body | null, wanted: number, { enabled = true, playhead = null }: { enabled?: boolean; playhead?: number | null } = {}): number {
  const time = Math.max(0, numberOr(wanted, 0));
  if (!enabled) return time;
  let best: number | null = null;
  let bestDistance = Infinity;
  for (const c of snapCandidates(body, playhead)) {
    const d = Math.abs(c - time);
    if (d < SNAP_DISTANCE && d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best ?? time;
}

export function editPoints(body: Body | null): number[] {
  const points = [0];
  for (const track of tracksOf(body)) {
    if (track.hidden) continue;
    for (const clip of clipsOf(track)) points.push(clipStart(clip), clipEnd(clip), ...keyframeTimes(clip, clipStart(clip)));
  }
  for (const o of overlaysOf(body)) points.push(overlayStart(o), overlayEnd(o), ...keyframeTimes({ keyframes: o.keyframes }, overlayStart(o)));
  return [...new Set(points.map((p) => Math.round(p * 1000) / 1000))].sort((a, b) => a - b);
}

export const ZOOM_MIN = 0.04;
export const ZOOM_MAX = 8;
export const PIXELS_PER_SECOND = 44;

export function zoomToSlider(zoom: number): number {
  const z = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
  return (Math.log(z / ZOOM_MIN) / Math.log(ZOOM_MAX / ZOOM_MIN)) * 100;
}

export function sliderToZoom(position: number): number {
  const p = Math.min(100, Math.max(0, position));
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, ZOOM_MIN * (ZOOM_MAX / ZOOM_MIN) ** (p / 100)));
}
