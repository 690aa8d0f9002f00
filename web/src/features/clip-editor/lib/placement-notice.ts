// Where an added clip went when the place asked for was taken: "add to the timeline" puts a
// sound at the playhead, and on a busy track at the track's end instead, which the user should
// be told (with where the music bed is, for music meant to lie under the whole project).
import { type Body, findClip } from "./body-utils";
import { clipStart } from "./clip-timing";

const SAME_PLACE = 0.01;

export function displacedPlacement(body: Body | null, clipId: string | null, wantedStart: number): { track: string; start: number } | null {
  const found = body && clipId ? findClip(body, clipId) : null;
  if (!found || Math.abs(clipStart(found.clip) - wantedStart) <= SAME_PLACE) return null;
  return { track: String(found.track.label ?? found.track.id), start: clipStart(found.clip) };
}
