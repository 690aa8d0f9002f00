// Small helpers every body function uses: the body's parts, cloning, ids, the frame step.
import { isRecord } from "../../../lib/api/narrow";
import { clamp } from "../../../lib/numbers";
import type { MediaMeta, Overlay, OverlayTrack, ProjectBody, TimelineClip, Track } from "./project-body";

export type Body = ProjectBody;

export function deepClone<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}


export function randomId(length: number): string {
  const uuid = globalThis.crypto?.randomUUID?.() ?? `${Date.now().toString(16)}${Math.random().toString(16).slice(2)}`.padEnd(36, "0");
  return uuid.replace(/-/g, "").slice(0, length);
}

export const newClipId = () => `clip-${randomId(12)}`;
export const newOverlayId = () => `ov-${randomId(12)}`;

export const tracksOf = (body: Body | null | undefined): Track[] => (Array.isArray(body?.tracks) ? body!.tracks : []);
export const overlaysOf = (body: Body | null | undefined): Overlay[] => (Array.isArray(body?.overlays) ? body!.overlays : []);
export const clipsOf = (track: Track | null | undefined): TimelineClip[] => (Array.isArray(track?.clips) ? track!.clips : []);
export const metaOf = (item: { meta?: MediaMeta } | null | undefined): MediaMeta => (isRecord(item?.meta) ? item!.meta : {});

export const findTrack = (body: Body, trackId: unknown) => tracksOf(body).find((t) => t.id === trackId) ?? null;
export const findOverlay = (body: Body, id: unknown) => overlaysOf(body).find((o) => o.id === id) ?? null;
export function findClip(body: Body, clipId: unknown, trackId?: unknown): { clip: TimelineClip; track: Track } | null {
  for (const track of tracksOf(body)) {
    if (trackId !== undefined && trackId !== null && track.id !== trackId) continue;
    const clip = clipsOf(track).find((c) => c.id === clipId);
    if (clip) return { clip, track };
  }
  return null;
}

// The overlay row of a body without rows, and of an overlay that names none.
export const DEFAULT_OVERLAY_ROW = "ot1";

export const overlayRowId = (overlay: Overlay) => String(metaOf(overlay).overlay_track_id || DEFAULT_OVERLAY_ROW);

export function overlayRows(body: Body): OverlayTrack[] {
  const rows = Array.isArray(body?.overlay_tracks) ? body.overlay_tracks.filter(isRecord) : [];
  return rows.length ? rows : [{ id: DEFAULT_OVERLAY_ROW, label: "文字轨1", locked: false, hidden: false }];
}
export const overlayRow = (body: Body, rowId: string) => overlayRows(body).find((r) => r.id === rowId) ?? null;

// The row of the body an overlay goes to: the wanted one when the body has it, else the default
// row when the body has that, else its first row. A remembered row may be gone (an undone "add
// row", another project): an overlay on it would be drawn and exported but shown on no row.
export function existingOverlayRowId(body: Body, wanted: unknown): string {
  const rows = overlayRows(body);
  const id = wanted === null || wanted === undefined ? "" : String(wanted);
  return (rows.find((r) => r.id === id) ?? rows.find((r) => r.id === DEFAULT_OVERLAY_ROW) ?? rows[0]).id;
}

export function projectFps(body: Body | null | undefined): number {
  const fps = Number(body?.output?.fps);
  return Number.isFinite(fps) && fps > 0 ? clamp(fps, 1, 240) : 30;
}
export const frameStep = (body: Body | null | undefined) => 1 / projectFps(body);
