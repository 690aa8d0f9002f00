// What the timeline action groups share: overlap checks, clip placement, and the store reads
// every group makes (selection, playhead, the select call after an edit).
import { type Body, clipsOf, tracksOf } from "../lib/body-utils";
import { clipEnd, clipStart } from "../lib/clip-timing";
import type { TimelineClip, Track } from "../lib/project-body";
import { sortClips } from "../lib/track-rules";
import { type EditorContext, effectiveSelection } from "./editor-store-context";

export const EPS = 1e-6;

// Whether a clip of length `length` at `start` overlaps another clip of the track.
export function collides(track: Track, start: number, length: number, except: Set<string> = new Set()): boolean {
  return clipsOf(track).some((c) => !except.has(String(c.id)) && start < clipEnd(c) - EPS && clipStart(c) < start + length - EPS);
}

export const trackEnd = (track: Track) => clipsOf(track).reduce((m, c) => Math.max(m, clipEnd(c)), 0);

export function insertClip(track: Track, clip: TimelineClip) {
  if (!Array.isArray(track.clips)) track.clips = [];
  track.clips.push(clip);
  sortClips(track);
}

export function removeClip(body: Body, id: string) {
  for (const track of tracksOf(body)) if (Array.isArray(track.clips)) track.clips = track.clips.filter((c) => String(c.id) !== id);
}

export function outputSize(body: Body) {
  const w = Number(body?.output?.width);
  const h = Number(body?.output?.height);
  return { width: Number.isFinite(w) && w > 0 ? w : 1920, height: Number.isFinite(h) && h > 0 ? h : 1080 };
}

export function timelineScope(ctx: EditorContext) {
  const { get, set } = ctx;
  return {
    get,
    set,
    selection: () => effectiveSelection(get()),
    playhead: () => get().playheadSec,
    select: (ids: string[], trackId: string) => set({ selectedClipIds: [...new Set(ids)], selectedClipId: ids[0] ?? null, selectedTrackId: trackId, selectedTransitionId: null }),
  };
}
