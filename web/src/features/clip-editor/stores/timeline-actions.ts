// Timeline edits of the editor store: adding media, overlays, text and subtitles, replacing a
// source, moving, nudging and slipping, deleting, the clipboard, splitting and trimming. Each
// group lives in its own module; they call one another through the combined object.
import type { AssetRecord } from "../lib/media-records";
import type { MediaItem, TextOverlayOptions } from "../lib/media-clips";
import type { TextStyle } from "../lib/project-body";
import type { EditorContext } from "./editor-store-context";
import { createAddActions } from "./timeline-add";
import { createClipboardActions } from "./timeline-clipboard";
import { createMoveActions } from "./timeline-move";
import { createSplitActions } from "./timeline-split";

export { collides } from "./timeline-shared";

export interface SubtitleOptions {
  y?: number;
  fontFamily?: string;
  fontFile?: string | null;
  fontSize?: number;
  presetId?: string;
}

export interface TimelineActions {
  addMediaToTrack(media: MediaItem, trackId?: string, time?: number | null): boolean;
  addFromMediaBin(media: MediaItem): boolean;
  addMediaAtTime(media: MediaItem, trackId: string | null, time: number | null, options?: { createAbove?: boolean; createNewTrack?: boolean; audioOnly?: boolean }): boolean;
  addOverlayFromAsset(asset: MediaItem, options?: { x?: number; y?: number; atTime?: number | null; overlayTrackId?: string | null }): string | null;
  addTextOverlay(options?: TextOverlayOptions & { atTime?: number | null; overlayTrackId?: string | null }): string | null;
  addSubtitleOverlays(fileText: string, options?: SubtitleOptions): number;
  applyTextPatchToSubtitles(patch: Partial<TextStyle>): number;
  replaceSelectedClipSource(media: MediaItem): boolean;
  migrateAlphaMovOverlaysToVideoTracks(assets: AssetRecord[]): number;
  backfillClipSourceDuration(clipId: string, seconds: number): boolean;

  moveClipToTime(clipId: string, trackId: string, time: number, options?: { snap?: boolean; recordHistory?: boolean }): boolean;
  moveClipToTrack(clipId: string, fromTrackId: string, toTrackId: string, time: number, options?: { snap?: boolean; recordHistory?: boolean; createBelow?: boolean; createAbove?: boolean }): boolean;
  moveTrackClipByDrag(
    args: { clipId: string; fromTrackId: string; toTrackId: string; newStart: number; selectionIds?: string[]; createBelow?: boolean },
    options?: { recordHistory?: boolean },
  ): { ok: boolean; reason?: string };
  moveOverlayToTime(id: string, time: number, options?: { snap?: boolean; recordHistory?: boolean }): boolean;
  moveOverlayToTrack(id: string, rowId?: string | null): boolean;
  resizeOverlay(id: string, change: { start?: number | null; duration?: number | null }, options?: { recordHistory?: boolean }): boolean;
  trimClipLeft(clipId: string, trackId: string, time: number, options?: { recordHistory?: boolean }): boolean;
  trimClipRight(clipId: string, trackId: string, time: number, options?: { recordHistory?: boolean }): boolean;
  nudgeSelectedBy(delta: number): boolean;
  nudgeSelectedFrame(direction: number, wholeSecond?: boolean): boolean;
  canSlipSelectedBy(delta: number): boolean;
  slipSelectedBy(delta: number): boolean;
  canSlipSelectedFrame(direction: number, wholeSecond?: boolean): boolean;
  slipSelectedFrame(direction: number, wholeSecond?: boolean): boolean;
  canMoveSelectionBy(delta: number): { ok: boolean; reason?: string };
  moveSelectionBy(delta: number, options?: { recordHistory?: boolean }): { ok: boolean; reason?: string };

  deleteSelected(): boolean;
  canRippleDeleteSelected(): boolean;
  rippleDeleteSelected(): boolean;
  copySelected(): boolean;
  canPasteClipboard(): boolean;
  pasteClipboard(): boolean;
  insertPasteClipboard(): boolean;
  duplicateSelected(): boolean;
  deleteTimelineSide(side: "left" | "right"): boolean;

  splitAtPlayhead(): boolean;
  canSplitAllAtPlayhead(): boolean;
  splitAllAtPlayhead(): boolean;
  canTrimSelectedStartToPlayhead(): boolean;
  canTrimSelectedEndToPlayhead(): boolean;
  trimSelectedStartToPlayhead(): boolean;
  trimSelectedEndToPlayhead(): boolean;
}

export function createTimelineActions(ctx: EditorContext): TimelineActions {
  const actions = {} as TimelineActions;
  Object.assign(actions, createAddActions(ctx, actions), createMoveActions(ctx, actions), createClipboardActions(ctx, actions), createSplitActions(ctx));
  return actions;
}
