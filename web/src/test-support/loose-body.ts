// Partial project documents where the editor's functions take a body, a clip or an overlay. The
// body functions read a missing part as empty or as its default, so a test gives only the parts
// it is about; the field names and value types are still checked.
import type { Marker, Overlay, ProjectBody, TimelineClip, Track } from "../features/clip-editor/lib/project-body";

export type Loose<T> = T extends (infer U)[] ? Loose<U>[] : T extends object ? { [K in keyof T]?: Loose<T[K]> } : T;

export const looseBody = (doc: Loose<ProjectBody>) => doc as ProjectBody;
export const looseTrack = (doc: Loose<Track>) => doc as Track;
export const looseClip = (doc: Loose<TimelineClip>) => doc as TimelineClip;
export const looseOverlay = (doc: Loose<Overlay>) => doc as Overlay;
export const looseMarker = (doc: Loose<Marker>) => doc as Marker;

// The first clip of the first track: where most single-clip edits land.
export const firstClip = (body: ProjectBody): TimelineClip => {
  const clip = body.tracks[0]?.clips?.[0];
  if (!clip) throw new Error("the body has no clip on its first track");
  return clip;
};

// The keyframes of an item as [time, x] pairs, the form the motion tests compare.
export const keyframeXs = (item: { keyframes?: { time_sec: number; transform: { x?: number } }[] }) =>
  (item.keyframes ?? []).map((k) => [k.time_sec, k.transform.x]);
