// Track creation, ordering and labels, and the counterpart of a track of the other kind.
import { type Body, clipsOf, randomId, tracksOf } from "./body-utils";
import type { Track } from "./project-body";
import { orderAndLabelTracks } from "./project-schema";

export function newTrack(type: "video" | "audio"): Track {
  const track: Track = { id: `${type === "video" ? "v" : "a"}-${randomId(8)}`, type, label: "", locked: false, hidden: false, muted: false, solo: false, clips: [] };
  if (type === "video") track.volume = 1;
  return track;
}

// Inserts a new track of `type` right after `afterId` (a track of the same kind), else at the
// end of its kind, or before `beforeId` when given. Returns the new track.
export function insertTrack(body: Body, type: "video" | "audio", { afterId = null, beforeId = null }: { afterId?: string | null; beforeId?: string | null } = {}): Track {
  const tracks = tracksOf(body);
  const track = newTrack(type);
  const before = beforeId ? tracks.findIndex((t) => t.id === beforeId && t.type === type) : -1;
  const after = afterId ? tracks.findIndex((t) => t.id === afterId && t.type === type) : -1;
  if (before >= 0) tracks.splice(before, 0, track);
  else if (after >= 0) tracks.splice(after + 1, 0, track);
  else {
    let last = -1;
    tracks.forEach((t, i) => t.type === type && (last = i));
    tracks.splice(last + 1, 0, track);
  }
  body.tracks = orderAndLabelTracks(tracks);
  return track;
}

export const kindTracks = (body: Body, type: string) => tracksOf(body).filter((t) => t.type === type);

// The track of the other kind at the same position within its kind; missing ones are appended.
export function counterpartTrack(body: Body, track: Track): Track {
  const own = kindTracks(body, track.type);
  const otherType = track.type === "video" ? "audio" : "video";
  const index = Math.max(0, own.findIndex((t) => t.id === track.id));
  while (kindTracks(body, otherType).length <= index) insertTrack(body, otherType);
  return kindTracks(body, otherType)[index];
}

export function sortClips(track: Track): void {
  if (Array.isArray(track.clips)) track.clips.sort((a, b) => Number(a.timeline_start ?? 0) - Number(b.timeline_start ?? 0));
}

export function cleanTrackName(name: unknown): string | null {
  const text = String(name ?? "").trim().replace(/\s+/g, " ").slice(0, 60);
  return text || null;
}

export const trackHasClips = (track: Track) => clipsOf(track).length > 0;
