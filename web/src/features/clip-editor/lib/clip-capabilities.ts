// What the inspector may change on a selected clip.
import type { Capability } from "./project-contract";
import type { TimelineClip, Track } from "./project-body";

const AUDIO_CLIP = new Set<Capability | "pitch">(["speed", "speed_ramp", "reverse", "pitch"]);

export function itemCapabilities(item: TimelineClip | null, track: Track | null): Set<Capability | "pitch"> {
  if (!item) return new Set();
  if (track?.type === "audio") return new Set(AUDIO_CLIP);
  const out = new Set<Capability | "pitch">(["transform", "keyframes", "crop", "content_fit", "mirror", "color", "transition", "speed", "speed_ramp", "reverse", "freeze", "audio"]);
  out.add("pitch");
  return out;
}
