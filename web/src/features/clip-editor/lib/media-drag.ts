// The one in-page record of a media-bin card being dragged, and reading a drop's payload.
import type { MediaItem } from "./media-clips";
import type { TimelineRow } from "./timeline-layout";

export type DropOptions = { createNewTrack?: boolean; createBelow?: boolean; audioOnly?: boolean };

export const MEDIA_DRAG_TYPE = "application/x-snipline-media";

let current: MediaItem | null = null;

export const mediaDrag = {
  begin(item: MediaItem) {
    current = item;
  },
  end() {
    current = null;
  },
  get: () => current,
  isActive: () => current !== null,
};

export function dropPayload(data: Pick<DataTransfer, "getData"> | null): MediaItem | null {
  if (current) return current;
  const text = data?.getData(MEDIA_DRAG_TYPE) ?? "";
  if (!text) return null;
  try {
    const parsed = JSON.parse(text);
    return parsed && typeof parsed === "object" ? (parsed as MediaItem) : null;
  } catch {
    return null;
  }
}

// Recordings and video assets (registered recordings are video assets).
export const isVideoLike = (item: MediaItem) => item.mediaKind === "recorded" || item.kind === "video";

// Items an audio row takes as sound-only clips.
export function hasSound(item: MediaItem): boolean {
  if (item.mediaKind === "asset") {
    if (item.kind === "audio") return true;
    if (item.kind === "video") return item.has_audio === true || Boolean(item.audio_codec_name);
    return false;
  }
  const raw = (item._raw ?? {}) as Record<string, unknown>;
  if (typeof raw.has_audio === "boolean") return raw.has_audio;
  return true;
}

export const dropWidthOf = (item: MediaItem) => Number(item.duration_sec) || Number(item.duration) || 3;

// What a lane or drop lane accepts from the bin; null refuses the drop.
export function laneDropDecision(row: TimelineRow, item: MediaItem, nearBottom: boolean): { options?: DropOptions; createsTrack: boolean } | null {
  if (row.locked) return null;
  const asset = item.mediaKind === "asset";
  if (row.type === "video") {
    if (nearBottom && row.items.length > 0 && isVideoLike(item)) return { options: { createNewTrack: true, createBelow: true }, createsTrack: true };
    return item.kind === "audio" ? null : { createsTrack: false };
  }
  if (row.type === "audio") {
    if (asset && item.kind === "audio") return { createsTrack: false };
    if (isVideoLike(item) && hasSound(item)) return { options: { audioOnly: true }, createsTrack: false };
    return null;
  }
  return asset && item.kind !== "video" ? { createsTrack: false } : null;
}

export function dropLaneAccepts(type: "overlay" | "video", above: TimelineRow | undefined, item: MediaItem): boolean {
  if (!above || above.locked) return false;
  if (type === "video") return isVideoLike(item);
  return item.mediaKind === "asset" && item.kind !== "video" && item.kind !== "audio";
}
