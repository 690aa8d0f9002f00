// What the timeline store's action groups share: the current body, the one commit path and
// the selection helpers.
import type { Body } from "../lib/body-utils";
import type { EditResult } from "../lib/keyframes";
import type { Overlay, TimelineClip, Track } from "../lib/project-body";
import { clipsOf, findClip, findOverlay, overlayRow, overlayRowId, tracksOf } from "../lib/body-utils";
import type { EditorStoreState } from "./use-editor-store";

export interface EditorContext {
  get(): EditorStoreState;
  set(partial: Partial<EditorStoreState>): void;
  body(): Body | null;
  // Commits fn's result (run on a deep copy) as the new body; null when there is no body or fn returned null.
  mutate(fn: (draft: Body) => Body | null | void, options?: { recordHistory?: boolean }): Body | null;
  pushHistory(): void;
  snap(time: number, options?: { withPlayhead?: boolean }): number;
}

// Runs a body editor that reports {changed, body} and commits only a change.
export function commitEdit(ctx: EditorContext, run: (body: Body) => EditResult, recordHistory = true): boolean {
  const body = ctx.body();
  if (!body) return false;
  const res = run(body);
  if (!res.changed) return false;
  ctx.mutate(() => res.body, { recordHistory });
  return true;
}

export function effectiveSelection(s: Pick<EditorStoreState, "selectedClipIds" | "selectedClipId">): string[] {
  if (s.selectedClipIds.length) return s.selectedClipIds;
  return s.selectedClipId ? [s.selectedClipId] : [];
}

export const trackUsable = (track: Track | null | undefined): track is Track => !!track && !track.locked && !track.hidden;

export function rowUsable(body: Body, overlay: Overlay): boolean {
  const row = overlayRow(body, overlayRowId(overlay));
  return !row || (!row.locked && !row.hidden);
}

export interface SelectedItems {
  clips: { clip: TimelineClip; track: Track }[];
  overlays: Overlay[];
}

export function selectedItems(body: Body, ids: string[]): SelectedItems {
  const set = new Set(ids);
  const clips: { clip: TimelineClip; track: Track }[] = [];
  for (const track of tracksOf(body)) for (const clip of clipsOf(track)) if (set.has(String(clip.id))) clips.push({ clip, track });
  const overlays = (Array.isArray(body.overlays) ? body.overlays : []).filter((o) => set.has(String(o.id)));
  return { clips, overlays };
}

export function trackOfItem(body: Body, id: string): string | null {
  if (findOverlay(body, id)) return "overlay";
  return findClip(body, id)?.track.id ?? null;
}
