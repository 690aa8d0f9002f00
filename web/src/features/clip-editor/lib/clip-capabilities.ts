// What the inspector may change on a selected item.
import type { Item } from "./body-utils";
import { type Capability, hasCapability, overlayMaterialKind } from "./project-contract";

const AUDIO_CLIP = new Set<Capability | "pitch">(["speed", "speed_ramp", "reverse", "pitch"]);

export function itemCapabilities(item: Item | null, track: Item | null, overlay: boolean): Set<Capability | "pitch"> {
  if (!item) return new Set();
  if (overlay) {
    const kind = overlayMaterialKind(item);
    return new Set((["transform", "keyframes", "crop", "content_fit", "mirror", "color", "transition", "text_layout"] as Capability[]).filter((c) => hasCapability(kind, c)));
  }
  if (track?.type === "audio") return new Set(AUDIO_CLIP);
  const out = new Set<Capability | "pitch">(["transform", "keyframes", "crop", "content_fit", "mirror", "color", "transition", "speed", "speed_ramp", "reverse", "freeze", "audio"]);
  out.add("pitch");
  return out;
}
