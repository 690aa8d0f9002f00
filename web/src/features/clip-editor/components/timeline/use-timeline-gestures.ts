// The timeline's pointer gestures (ruler scrub, lane presses, moving and trimming blocks, moving
// keyframes and markers), media drops from the bin and the block context menu. Each gesture
// listens on the document after the press and removes its listeners when it ends.
import { type DragEvent, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type RefObject, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { type Body, clipsOf, findTrack } from "../../lib/body-utils";
import type { Marker, Track } from "../../lib/project-body";
import { clamp, numberOr } from "../../../../lib/numbers";
import { clipEnd, clipStart } from "../../lib/clip-timing";
import type { MediaItem } from "../../lib/media-clips";
import { dropLaneAccepts, dropPayload, dropWidthOf, laneDropDecision, mediaDrag } from "../../lib/media-drag";
import { dragSnap, dragSnapCandidates, pointSnap, pointSnapCandidates, type RowItem, type RowType, type TimelineRow } from "../../lib/timeline-layout";
import { editorStore } from "../../stores/use-editor-store";
import type { MenuState } from "./context-menu";
import type { BlockHandlers } from "./timeline-clip-block";

import type { DropOptions } from "../../lib/media-drag";

export interface DragState {
  itemId: string;
  sourceRowId: string;
  targetRowId: string;
  rowType: RowType;
  pressX: number;
  pressY: number;
  width: number;
  label: string;
  start: number;
  sourceStart: number;
  clickOffset: number;
  selectionIds: string[];
  moved: boolean;
  valid: boolean;
  createBelow: boolean;
  trim: "left" | "right" | null;
  selectionMove: boolean;
  mediaDrag: boolean;
}

export interface DropPreview {
  rowId: string;
  trackId: string;
  time: number;
  width: number;
  options?: DropOptions;
  createsTrack: boolean;
  edge: "bottom" | "zone";
}

interface Args {
  body: Body;
  rows: TimelineRow[];
  pps: number;
  length: number;
  scroll: RefObject<HTMLDivElement | null>;
  killTimes: number[];
  onDropMedia: (item: MediaItem, trackId: string, time: number, options?: DropOptions) => void;
}

const MOVE_THRESHOLD = 5;
const EDGE_ZONE = 36;
const EDGE_SCROLL = 18;
const NEW_TRACK_ZONE = 16;
// A press on the timeline takes the keyboard away from a text field, so that the editor's keys
// work again (the presses prevent the default focus change).
function releaseTextFocus() {
  const el = document.activeElement as HTMLElement | null;
  if (el && (el.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(el.tagName))) el.blur();
}
const modifierHeld = (e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }) => e.shiftKey || e.ctrlKey || e.metaKey;

// Follows the pointer on the document until release or cancel; returns the detach function.
function follow(onMove: (e: PointerEvent) => void, onEnd: (e: PointerEvent, cancelled: boolean) => void): () => void {
  const move = (e: PointerEvent) => onMove(e);
  const up = (e: PointerEvent) => {
    detach();
    onEnd(e, false);
  };
  const cancel = (e: PointerEvent) => {
    detach();
    onEnd(e, true);
  };
  const detach = () => {
    document.removeEventListener("pointermove", move);
    document.removeEventListener("pointerup", up);
    document.removeEventListener("pointercancel", cancel);
  };
  document.addEventListener("pointermove", move);
  document.addEventListener("pointerup", up);
  document.addEventListener("pointercancel", cancel);
  return detach;
}

// The state of a press on a block, before any movement.
function pressState(e: { clientX: number; clientY: number }, row: TimelineRow, item: RowItem, over: Partial<DragState>): DragState {
  return {
    itemId: item.id,
    sourceRowId: row.id,
    targetRowId: row.id,
    rowType: row.type,
    pressX: e.clientX,
    pressY: e.clientY,
    width: item.width > 0 ? item.width : 0.1,
    label: item.label,
    start: item.start,
    sourceStart: item.start,
    clickOffset: 0,
    selectionIds: [item.id],
    moved: false,
    valid: true,
    createBelow: false,
    trim: null,
    selectionMove: false,
    mediaDrag: false,
    ...over,
  };
}

// Whether [start, start + width) overlaps a clip of the track outside the dragged set.
function overlapsOthers(track: Track | null, start: number, width: number, dragged: Set<string>): boolean {
  for (const c of clipsOf(track)) {
    if (dragged.has(String(c.id))) continue;
    if (start < clipEnd(c) - 1e-6 && clipStart(c) < start + width - 1e-6) return true;
  }
  return false;
}

export function useTimelineGestures({ body, rows, pps, length, scroll, killTimes, onDropMedia }: Args) {
  const t = useT();
  const [drag, setDragState] = useState<DragState | null>(null);
  const [dropPreview, setDropPreview] = useState<DropPreview | null>(null);
  const [guide, setGuide] = useState<number | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [markerDrag, setMarkerDrag] = useState<{ id: string; time: number } | null>(null);
  const live = useRef({ body, rows, pps, length, killTimes, onDropMedia });
  live.current = { body, rows, pps, length, killTimes, onDropMedia };
  const detachRef = useRef<(() => void) | null>(null);
  const dragRef = useRef<DragState | null>(null);
  const setDrag = (d: DragState | null) => {
    dragRef.current = d;
    setDragState(d);
  };
  useEffect(
    () => () => {
      detachRef.current?.();
      detachRef.current = null;
    },
    [],
  );
  const track = (detach: () => void) => {
    detachRef.current?.();
    detachRef.current = detach;
  };

  const firstLaneLeft = () => {
    const lane = scroll.current?.querySelector<HTMLElement>("[data-oc-lane]");
    return lane ? lane.getBoundingClientRect().left : 0;
  };
  const timeAt = (clientX: number, laneLeft: number) => clamp((clientX - laneLeft) / live.current.pps, 0, live.current.length);
  const snapPoint = (time: number, extra: number[] = []) => {
    const s = editorStore.getState();
    if (!s.snapEnabled) return { time, guide: null };
    return pointSnap(time, [...pointSnapCandidates(live.current.body, live.current.killTimes), ...extra], live.current.pps);
  };
  const rowById = (id: string) => live.current.rows.find((r) => r.id === id);

  // Ruler scrub: seek on press and on every move while pressed.
  const onRulerPointerDown = useCallback((e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    releaseTextFocus();
    const left = firstLaneLeft();
    const seek = (x: number) => {
      const snapped = snapPoint(timeAt(x, left));
      editorStore.getState().seekPlayhead(snapped.time);
      setGuide(snapped.guide);
    };
    seek(e.clientX);
    track(
      follow(
        (m) => seek(m.clientX),
        () => setGuide(null),
      ),
    );
  }, []);

  // Empty lane area: Shift clears the selection, else seek and select the row.
  const onLanePointerDown = useCallback((e: ReactPointerEvent<HTMLElement>, row: TimelineRow) => {
    if (e.button !== 0) return;
    const s = editorStore.getState();
    if (e.shiftKey) {
      s.clearSelection();
      return;
    }
    const snapped = snapPoint(timeAt(e.clientX, e.currentTarget.getBoundingClientRect().left));
    s.seekPlayhead(snapped.time);
    if (row.type === "overlay") s.selectOverlayTrack(row.id);
    else s.selectTrack(row.id);
  }, []);

  // The target row under the pointer while a clip moves: a drop lane of the same type, else the
  // nearest lane.
  const targetUnder = (x: number, y: number, rowType: RowType): { rowId: string | null; createBelow: boolean; dropLane: boolean } => {
    const el = document.elementFromPoint(x, y) as HTMLElement | null;
    const auto = el?.closest<HTMLElement>("[data-auto-track-drop]");
    if (auto) {
      const type = auto.dataset.ocAutoTrackType;
      if (type === rowType && rowType === "video") return { rowId: auto.dataset.ocAutoAfterTrackId ?? null, createBelow: true, dropLane: true };
      if (type === rowType && rowType === "overlay") return { rowId: auto.dataset.ocAutoAfterTrackId ?? null, createBelow: false, dropLane: true };
    }
    const lanes = [...(scroll.current?.querySelectorAll<HTMLElement>("[data-oc-lane]") ?? [])];
    let best: HTMLElement | null = el?.closest<HTMLElement>("[data-oc-lane]") ?? null;
    if (!best) {
      let bestD = Infinity;
      for (const lane of lanes) {
        const r = lane.getBoundingClientRect();
        const d = y < r.top ? r.top - y : y > r.bottom ? y - r.bottom : 0;
        if (d < bestD) {
          bestD = d;
          best = lane;
        }
      }
    }
    return { rowId: best?.dataset.ocTrackId ?? null, createBelow: false, dropLane: false };
  };

  const autoScroll = (x: number) => {
    const el = scroll.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    if (x < r.left + EDGE_ZONE) el.scrollLeft -= EDGE_SCROLL;
    else if (x > r.right - EDGE_ZONE) el.scrollLeft += EDGE_SCROLL;
  };

  const startClipMove = (e: ReactPointerEvent<HTMLElement>, row: TimelineRow, item: RowItem) => {
    const s = editorStore.getState();
    const modifier = modifierHeld(e);
    const selection = s.selectedClipIds.length ? s.selectedClipIds : s.selectedClipId ? [s.selectedClipId] : [];
    if (!modifier && !selection.includes(item.id)) s.selectClip(item.id, row.id);
    const after = editorStore.getState();
    const afterSel = after.selectedClipIds.length ? after.selectedClipIds : [item.id];
    const selectionIds = !modifier && afterSel.includes(item.id) ? afterSel : [item.id];
    const lane = e.currentTarget.closest<HTMLElement>("[data-oc-lane]");
    const laneLeft = lane?.getBoundingClientRect().left ?? firstLaneLeft();
    const width = item.width > 0 ? item.width : 0.1;
    const pressTime = (e.clientX - laneLeft) / live.current.pps;
    const base = pressState(e, row, item, { clickOffset: pressTime - item.start, selectionIds, mediaDrag: true });
    dragRef.current = base;
    const dragged = new Set(selectionIds);
    track(
      follow(
        (m) => {
          const d = dragRef.current!;
          if (!d.moved && Math.hypot(m.clientX - d.pressX, m.clientY - d.pressY) < MOVE_THRESHOLD) return;
          if (!d.moved) editorStore.getState().setPlaying(false);
          autoScroll(m.clientX);
          const left = lane?.getBoundingClientRect().left ?? laneLeft;
          const target = targetUnder(m.clientX, m.clientY, row.type);
          const targetRow = target.rowId ? rowById(target.rowId) : undefined;
          let start = Math.max(0, timeAt(m.clientX, left) - d.clickOffset);
          let snapGuide: number | null = null;
          const usable = !!targetRow && !targetRow.locked && targetRow.type === row.type;
          if (usable && editorStore.getState().snapEnabled) {
            const snapped = dragSnap(start, width, dragSnapCandidates(live.current.body, editorStore.getState().playheadSec, dragged), live.current.pps);
            start = snapped.start;
            snapGuide = snapped.guide;
          }
          const valid = usable && (target.createBelow || !overlapsOthers(findTrack(live.current.body, target.rowId), start, width, dragged));
          setGuide(valid ? snapGuide : null);
          setDrag({ ...d, moved: true, start, targetRowId: target.rowId ?? "", valid, createBelow: target.createBelow });
        },
        (_m, cancelled) => {
          const d = dragRef.current!;
          setDrag(null);
          setGuide(null);
          const st = editorStore.getState();
          if (d.moved) {
            if (!cancelled && d.valid)
              st.moveTrackClipByDrag({ clipId: d.itemId, fromTrackId: d.sourceRowId, toTrackId: d.targetRowId, newStart: d.start, selectionIds: d.selectionIds, createBelow: d.createBelow });
            return;
          }
          if (cancelled) return;
          if (modifier) st.toggleClipSelection(item.id, row.id);
          else st.selectClip(item.id, row.id);
        },
      ),
    );
  };

  const startOverlayMove = (e: ReactPointerEvent<HTMLElement>, row: TimelineRow, item: RowItem) => {
    const s = editorStore.getState();
    const modifier = modifierHeld(e);
    const before = s.selectedClipIds.length ? s.selectedClipIds : s.selectedClipId ? [s.selectedClipId] : [];
    if (!modifier && !before.includes(item.id)) s.selectOverlay(item.id);
    const after = editorStore.getState().selectedClipIds;
    const selectionMove = !modifier && after.length > 1 && after.includes(item.id);
    const lane = e.currentTarget.closest<HTMLElement>("[data-oc-lane]");
    const laneLeft = lane?.getBoundingClientRect().left ?? firstLaneLeft();
    const width = item.width > 0 ? item.width : 0.1;
    dragRef.current = pressState(e, row, item, {
      clickOffset: (e.clientX - laneLeft) / live.current.pps - item.start,
      selectionIds: selectionMove ? after : [item.id],
      selectionMove,
    });
    let dropLaneTarget = false;
    track(
      follow(
        (m) => {
          const d = dragRef.current!;
          if (!d.moved && Math.hypot(m.clientX - d.pressX, m.clientY - d.pressY) < MOVE_THRESHOLD) return;
          const st = editorStore.getState();
          if (!d.moved) {
            st.setPlaying(false);
            if (selectionMove) st.beginClipDrag();
            else st.beginOverlayDrag();
          }
          autoScroll(m.clientX);
          const left = lane?.getBoundingClientRect().left ?? laneLeft;
          const wanted = Math.max(0, timeAt(m.clientX, left) - d.clickOffset);
          if (selectionMove) {
            const delta = wanted - d.sourceStart;
            const valid = Math.abs(delta) > 0.000001 && st.canMoveSelectionBy(delta).ok;
            setDrag({ ...d, moved: true, start: wanted, valid });
            return;
          }
          const target = targetUnder(m.clientX, m.clientY, "overlay");
          const targetRow = target.rowId ? rowById(target.rowId) : undefined;
          dropLaneTarget = target.dropLane;
          const valid = !!targetRow && (target.dropLane ? true : targetRow.type === "overlay" && !targetRow.locked);
          let start = wanted;
          let snapGuide: number | null = null;
          if (valid && st.snapEnabled) {
            const snapped = dragSnap(start, width, dragSnapCandidates(live.current.body, st.playheadSec, new Set([item.id])), live.current.pps);
            start = snapped.start;
            snapGuide = snapped.guide;
          }
          setGuide(valid ? snapGuide : null);
          setDrag({ ...d, moved: true, start, valid, targetRowId: target.dropLane ? `auto-overlay:${target.rowId}` : (target.rowId ?? "") });
        },
        (_m, cancelled) => {
          const d = dragRef.current!;
          setDrag(null);
          setGuide(null);
          const st = editorStore.getState();
          if (d.moved) {
            if (cancelled || !d.valid) return;
            if (selectionMove) {
              st.moveSelectionBy(d.start - d.sourceStart, { recordHistory: false });
              return;
            }
            st.moveOverlayToTime(item.id, d.start, { snap: false, recordHistory: false });
            const destination = dropLaneTarget ? st.addOverlayTrack() : d.targetRowId;
            if (destination && destination !== row.id) editorStore.getState().moveOverlayToTrack(item.id, destination);
            return;
          }
          if (cancelled) return;
          if (modifier) st.toggleClipSelection(item.id, "overlay");
          else st.selectOverlay(item.id);
        },
      ),
    );
  };

  const onTrim = (e: ReactPointerEvent<HTMLElement>, rowRef: { id: string; type: RowType }, item: RowItem, edge: "left" | "right") => {
    const row = rowById(rowRef.id);
    e.stopPropagation();
    if (e.button !== 0 || !row || row.locked) return;
    e.preventDefault();
    const lane = e.currentTarget.closest<HTMLElement>("[data-oc-lane]");
    const end = item.start + item.width;
    const pressX = e.clientX;
    const pressY = e.clientY;
    dragRef.current = pressState(e, row, item, { width: item.width, trim: edge });
    track(
      follow(
        (m) => {
          const d = dragRef.current!;
          if (!d.moved && Math.hypot(m.clientX - pressX, m.clientY - pressY) < MOVE_THRESHOLD) return;
          const st = editorStore.getState();
          if (!d.moved) {
            st.setPlaying(false);
            if (row.type === "overlay") st.beginOverlayDrag();
            else st.beginClipDrag();
          }
          const time = timeAt(m.clientX, lane?.getBoundingClientRect().left ?? firstLaneLeft());
          if (edge === "left") {
            const start = clamp(time, 0, end - 0.1);
            setDrag({ ...d, moved: true, start, width: end - start });
          } else {
            setDrag({ ...d, moved: true, width: Math.max(item.start + 0.1, time) - item.start });
          }
        },
        () => {
          const d = dragRef.current!;
          setDrag(null);
          if (!d.moved) return;
          const st = editorStore.getState();
          if (row.type === "overlay") st.resizeOverlay(item.id, { start: d.start, duration: d.width }, { recordHistory: false });
          else if (edge === "left") st.trimClipLeft(item.id, row.id, d.start, { recordHistory: false });
          else st.trimClipRight(item.id, row.id, d.start + d.width, { recordHistory: false });
        },
      ),
    );
  };

  const moveKeyframe = (row: { id: string; type: RowType }, item: RowItem, kind: "transform" | "audio", from: number, to: number) => {
    const st = editorStore.getState();
    if (row.type === "overlay") return st.moveOverlayKeyframe(item.id, from, to, { recordHistory: false });
    if (kind === "audio") return st.moveClipAudioKeyframe(item.id, row.id, from, to, { recordHistory: false });
    return st.moveClipKeyframe(item.id, row.id, from, to, { recordHistory: false });
  };

  const onKeyframe = (e: ReactPointerEvent<HTMLElement>, row: { id: string; type: RowType }, item: RowItem, kind: "transform" | "audio", time: number) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    e.preventDefault();
    const st = editorStore.getState();
    st.setPlaying(false);
    st.seekPlayhead(time);
    if (row.type === "overlay") st.selectOverlay(item.id);
    else st.selectClip(item.id, row.id);
    const pressX = e.clientX;
    let last = time;
    let opened = false;
    track(
      follow(
        (m) => {
          const dx = m.clientX - pressX;
          if (Math.abs(dx) < 2) return;
          const next = clamp(time + dx / live.current.pps, item.start, item.start + item.width);
          if (Math.abs(next - last) < 0.0001) return;
          const s2 = editorStore.getState();
          if (!opened) {
            opened = true;
            if (row.type === "overlay") s2.beginOverlayDrag();
            else s2.beginClipDrag();
          }
          if (moveKeyframe(row, item, kind, last, next)) {
            last = next;
            editorStore.getState().setPlayhead(next);
          }
        },
        () => editorStore.getState().seekPlayhead(last),
      ),
    );
  };

  const onKeyframeDelete = (row: { id: string; type: RowType }, item: RowItem, kind: "transform" | "audio", time: number) => {
    if (!window.confirm(t("snipline.clip.keyframeDeleteConfirm"))) return;
    const st = editorStore.getState();
    if (row.type === "overlay") st.removeOverlayKeyframe(item.id, time);
    else if (kind === "audio") st.removeClipAudioKeyframe(item.id, row.id, time);
    else st.removeClipKeyframe(item.id, row.id, time);
  };

  const onContextMenu = (e: ReactMouseEvent<HTMLElement>, row: { id: string; type: RowType }, item: RowItem) => {
    e.preventDefault();
    e.stopPropagation();
    const st = editorStore.getState();
    st.setPlaying(false);
    const lane = e.currentTarget.closest<HTMLElement>("[data-oc-lane]");
    st.seekPlayhead(timeAt(e.clientX, lane?.getBoundingClientRect().left ?? firstLaneLeft()));
    const selection = st.selectedClipIds.length ? st.selectedClipIds : st.selectedClipId ? [st.selectedClipId] : [];
    if (!selection.includes(item.id)) {
      if (row.type === "overlay") st.selectOverlay(item.id);
      else st.selectClip(item.id, row.id);
    }
    setMenu({ x: e.clientX, y: e.clientY, rowType: row.type, rowId: row.id, itemId: item.id });
  };

  const onPress = (e: ReactPointerEvent<HTMLElement>, rowRef: { id: string; type: RowType }, item: RowItem) => {
    const row = rowById(rowRef.id);
    if (e.button !== 0 || !row || row.locked) return;
    e.preventDefault();
    e.stopPropagation();
    releaseTextFocus();
    if (row.type === "overlay") startOverlayMove(e, row, item);
    else startClipMove(e, row, item);
  };

  const blockHandlers: BlockHandlers = useMemo(
    () => ({
      onPress: (e, row, item) => onPress(e as ReactPointerEvent<HTMLElement>, row, item),
      onTrim: (e, row, item, edge) => onTrim(e as ReactPointerEvent<HTMLElement>, row, item, edge),
      onKeyframe: (e, row, item, kind, time) => onKeyframe(e as ReactPointerEvent<HTMLElement>, row, item, kind, time),
      onKeyframeDelete,
      onContextMenu: (e, row, item) => onContextMenu(e as ReactMouseEvent<HTMLElement>, row, item),
      onTransition: (id) => void editorStore.getState().selectTransition(id),
    }),
    // The handlers read the latest values through refs; one object keeps the blocks memoised.
    [],
  );

  // Markers: drag after 5 pixels, double click to edit, right click to delete.
  const onMarkerPointerDown = (e: ReactPointerEvent<HTMLElement>, marker: Marker) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    editorStore.getState().setPlaying(false);
    const ruler = e.currentTarget.closest<HTMLElement>("[data-oc-ruler]");
    const pressX = e.clientX;
    const id = String(marker.id);
    let moved = false;
    let time = numberOr(marker.time_sec, 0);
    track(
      follow(
        (m) => {
          if (!moved && Math.abs(m.clientX - pressX) < MOVE_THRESHOLD) return;
          moved = true;
          const left = ruler?.getBoundingClientRect().left ?? firstLaneLeft();
          const raw = clamp((m.clientX - left) / live.current.pps, 0, live.current.length);
          const points = pointSnapCandidates({ ...live.current.body, markers: (live.current.body.markers ?? []).filter((x) => String(x.id) !== id) }, live.current.killTimes);
          const snapped = pointSnap(raw, [...points, editorStore.getState().playheadSec], live.current.pps);
          time = snapped.time;
          setGuide(snapped.guide);
          setMarkerDrag({ id, time });
        },
        (_m, cancelled) => {
          setMarkerDrag(null);
          setGuide(null);
          const st = editorStore.getState();
          if (moved && !cancelled) {
            st.updateMarker(id, { time_sec: time });
            st.seekPlayhead(time);
          } else if (!moved) st.seekPlayhead(numberOr(marker.time_sec, 0));
        },
      ),
    );
  };
  const onMarkerDoubleClick = (e: ReactMouseEvent, marker: Marker) => {
    e.stopPropagation();
    const label = window.prompt(t("snipline.marker.promptName"), String(marker.label ?? ""));
    if (label === null) return;
    const color = window.prompt(t("snipline.marker.promptColor"), String(marker.color || "#f59e0b"));
    if (color === null) return;
    editorStore.getState().updateMarker(String(marker.id), { label, color });
  };
  const onMarkerContextMenu = (e: ReactMouseEvent, marker: Marker) => {
    e.preventDefault();
    e.stopPropagation();
    const label = String(marker.label || "") || String(numberOr(marker.time_sec, 0));
    if (window.confirm(t("snipline.marker.deleteConfirm", { label }))) editorStore.getState().deleteMarker(String(marker.id));
  };

  // Media from the bin.
  const onLaneDragOver = (e: DragEvent<HTMLElement>, row: TimelineRow) => {
    const item = dropPayload(e.dataTransfer);
    if (!item) return;
    const r = e.currentTarget.getBoundingClientRect();
    const decision = laneDropDecision(row, item, r.bottom - e.clientY <= NEW_TRACK_ZONE);
    if (!decision) {
      setDropPreview(null);
      return;
    }
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    setDropPreview({ rowId: row.id, trackId: row.id, time: timeAt(e.clientX, r.left), width: dropWidthOf(item), options: decision.options, createsTrack: decision.createsTrack, edge: decision.createsTrack ? "bottom" : "zone" });
  };
  const onLaneDrop = (e: DragEvent<HTMLElement>, row: TimelineRow) => {
    const item = dropPayload(e.dataTransfer);
    setDropPreview(null);
    mediaDrag.end();
    if (!item) return;
    const r = e.currentTarget.getBoundingClientRect();
    const decision = laneDropDecision(row, item, r.bottom - e.clientY <= NEW_TRACK_ZONE);
    if (!decision) return;
    e.preventDefault();
    live.current.onDropMedia(item, row.id, timeAt(e.clientX, r.left), decision.options);
  };
  const onDropLaneDragOver = (e: DragEvent<HTMLElement>, type: "overlay" | "video", after: string) => {
    const item = dropPayload(e.dataTransfer);
    if (!item || !dropLaneAccepts(type, rowById(after), item)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    const r = e.currentTarget.getBoundingClientRect();
    setDropPreview({ rowId: `auto-${type}:${after}`, trackId: after, time: timeAt(e.clientX, r.left), width: dropWidthOf(item), options: type === "video" ? { createNewTrack: true, createBelow: true } : undefined, createsTrack: true, edge: "bottom" });
  };
  const onDropLaneDrop = (e: DragEvent<HTMLElement>, type: "overlay" | "video", after: string) => {
    const item = dropPayload(e.dataTransfer);
    setDropPreview(null);
    mediaDrag.end();
    if (!item || !dropLaneAccepts(type, rowById(after), item)) return;
    e.preventDefault();
    const time = timeAt(e.clientX, e.currentTarget.getBoundingClientRect().left);
    if (type === "video") {
      live.current.onDropMedia(item, after, time, { createNewTrack: true, createBelow: true });
      return;
    }
    const created = editorStore.getState().addOverlayTrack();
    if (created) live.current.onDropMedia(item, created, time);
  };
  const onDragLeave = (e: DragEvent<HTMLElement>) => {
    const next = e.relatedTarget as Node | null;
    if (next && e.currentTarget.contains(next)) return;
    setDropPreview(null);
  };

  return {
    drag,
    dropPreview,
    guide,
    menu,
    setMenu,
    markerDrag,
    blockHandlers,
    onRulerPointerDown,
    onLanePointerDown,
    onMarkerPointerDown,
    onMarkerDoubleClick,
    onMarkerContextMenu,
    onLaneDragOver,
    onLaneDrop,
    onDropLaneDragOver,
    onDropLaneDrop,
    onDragLeave,
  };
}
