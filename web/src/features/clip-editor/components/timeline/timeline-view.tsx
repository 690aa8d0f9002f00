// The timeline dock: tool row, ruler with markers, kill axis, one row per track, drop lanes,
// playhead and snap guide. Only what lies near the scrolled viewport is drawn.
import { AudioLines, Crosshair, Film, Keyboard, Magnet, Minus, Plus, Redo2, Scissors, Trash2, Type, Undo2, ArrowLeftToLine, ArrowRightToLine } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import type { Body } from "../../lib/body-utils";
import { numberOr } from "../../../../lib/numbers";
import { directStreamUrl } from "../../lib/preview-wiring";
import { sliderToZoom, zoomToSlider } from "../../lib/selection-rules";
import {
  DEFAULT_MARKER_COLOR,
  DROP_LANE_HEIGHT,
  HEADER_WIDTH,
  itemVisible,
  killMarkerLabel,
  pixelsPerSecond,
  placedKillMarkers,
  rangeChanged,
  ROW_GAP,
  rulerHeight,
  rulerLabel,
  rulerTicks,
  selectionKeyframeTimes,
  stackLevels,
  timelineLength,
  timelineRows,
  type VisibleRange,
  visibleRange,
} from "../../lib/timeline-layout";
import type { MediaItem } from "../../lib/media-clips";
import { useEditorHistoryStore } from "../../stores/use-editor-history-store";
import { editorStore, useEditorStore } from "../../stores/use-editor-store";
import { TimelineContextMenu } from "./context-menu";
import { ShortcutHelp } from "./shortcut-help";
import { TimelineClipBlock } from "./timeline-clip-block";
import { TrackHeader } from "./track-header";
import { useTimelineGestures } from "./use-timeline-gestures";

export type DropMedia = (item: MediaItem, trackId: string, time: number, options?: { createNewTrack?: boolean; createBelow?: boolean; audioOnly?: boolean }) => void;

export interface TimelineViewProps {
  body: Body;
  onDropMedia: DropMedia;
}

export function TimelineView({ body, onDropMedia }: TimelineViewProps) {
  const t = useT();
  const playhead = useEditorStore((s) => s.playheadSec);
  const selectedClipId = useEditorStore((s) => s.selectedClipId);
  const selectedClipIds = useEditorStore((s) => s.selectedClipIds);
  const selectedTrackId = useEditorStore((s) => s.selectedTrackId);
  const selectedOverlayTrackId = useEditorStore((s) => s.selectedOverlayTrackId);
  const selectedTransitionId = useEditorStore((s) => s.selectedTransitionId);
  const snapEnabled = useEditorStore((s) => s.snapEnabled);
  const zoom = useEditorStore((s) => s.timelineZoom);
  const canUndo = useEditorHistoryStore((s) => s.past.length > 0);
  const canRedo = useEditorHistoryStore((s) => s.future.length > 0);
  const [killShown, setKillShown] = useState(true);
  const [helpOpen, setHelpOpen] = useState(false);
  const scroll = useRef<HTMLDivElement | null>(null);
  const [viewWidth, setViewWidth] = useState(900);
  const [range, setRange] = useState<VisibleRange>({ start: 0, end: Infinity });
  const pps = pixelsPerSecond(zoom);
  const length = timelineLength(body);
  const rows = useMemo(() => timelineRows(body, t, (id) => editorStore.getState().canRemoveTrack(id)), [body, t]);
  const kills = useMemo(() => placedKillMarkers(body), [body]);
  const killAxis = killShown && kills.markers.length > 0;
  const contentWidth = Math.max(viewWidth, Math.ceil(length * pps) + 64);
  const selection = selectedClipIds.length ? selectedClipIds : selectedClipId ? [selectedClipId] : [];
  const selSet = useMemo(() => new Set(selection), [selection.join("|")]);

  // Visible range: recomputed on scroll (once per frame) and resize, kept for moves under 0.02 s.
  const rangeRef = useRef(range);
  const recompute = useCallback(() => {
    const el = scroll.current;
    if (!el) return;
    const next = visibleRange(el.scrollLeft, el.clientWidth, pixelsPerSecond(editorStore.getState().timelineZoom));
    if (rangeChanged(rangeRef.current, next)) {
      rangeRef.current = next;
      setRange(next);
    }
  }, []);
  useEffect(() => {
    const el = scroll.current;
    if (!el) return;
    const measure = () => {
      setViewWidth(Math.max(640, el.clientWidth - HEADER_WIDTH));
      recompute();
    };
    measure();
    const ro = typeof ResizeObserver !== "undefined" ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, [recompute]);
  const frame = useRef(0);
  const onScroll = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      recompute();
    });
  };

  // Zoom anchored at a pointer position (or the middle of the view).
  const anchor = useRef<{ time: number; x: number } | null>(null);
  const zoomTo = useCallback((z: number, anchorX?: number) => {
    const el = scroll.current;
    const s = editorStore.getState();
    if (el) {
      const x = anchorX ?? el.clientWidth / 2;
      anchor.current = { time: Math.max(0, (el.scrollLeft + x - HEADER_WIDTH) / pixelsPerSecond(s.timelineZoom)), x };
    }
    s.setTimelineZoom(z);
  }, []);
  useLayoutEffect(() => {
    const el = scroll.current;
    const a = anchor.current;
    if (!el || !a) return;
    anchor.current = null;
    el.scrollLeft = Math.max(0, HEADER_WIDTH + a.time * pps - a.x);
    recompute();
  }, [pps, recompute]);
  useEffect(() => {
    const el = scroll.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      e.preventDefault();
      const r = el.getBoundingClientRect();
      zoomTo(editorStore.getState().timelineZoom * Math.exp(-e.deltaY * 0.0025), e.clientX - r.left);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [zoomTo]);
  useEffect(() => recompute(), [pps, recompute]);

  // F brings the playhead into the middle of the view.
  const focusRequest = useEditorStore((s) => s.timelineFocusRequestId);
  useEffect(() => {
    const el = scroll.current;
    if (!el || !focusRequest) return;
    el.scrollLeft = Math.max(0, HEADER_WIDTH + editorStore.getState().playheadSec * pixelsPerSecond(editorStore.getState().timelineZoom) - el.clientWidth / 2);
  }, [focusRequest]);

  const gestures = useTimelineGestures({ body, rows, pps, length, scroll, killTimes: killAxis ? kills.markers.map((m) => m.time) : [], onDropMedia });
  const { drag, dropPreview, guide, menu, setMenu, markerDrag } = gestures;

  // Markers on the ruler.
  const markers = (Array.isArray(body.markers) ? body.markers : [])
    .map((m) => ({ ...m, shownTime: markerDrag && markerDrag.id === String(m.id) ? markerDrag.time : numberOr(m.time_sec, 0) }))
    .filter((m) => m.shownTime >= range.start - 1 && m.shownTime <= range.end + 1)
    .sort((a, b) => a.shownTime - b.shownTime);
  const markerLevels = stackLevels(markers.map((m) => m.shownTime * pps), 18);
  const rulerH = rulerHeight(markerLevels.length ? Math.max(...markerLevels) : 0);
  const visibleKills = kills.markers.filter((m) => m.time >= range.start && m.time <= range.end);
  const killLevels = stackLevels(visibleKills.map((m) => m.time * pps), 16);
  const axisH = Math.min(58, 26 + (killLevels.length ? Math.max(...killLevels) : 0) * 7);

  const kfTimes = selectionKeyframeTimes(body, selection);
  const prevKf = [...kfTimes].reverse().find((x) => x < playhead - 0.001);
  const nextKf = kfTimes.find((x) => x > playhead + 0.001);
  const seekPaused = (time: number) => {
    const s = editorStore.getState();
    s.setPlaying(false);
    s.seekPlayhead(time);
  };
  const s = () => editorStore.getState();
  const hasItem = selection.length > 0;
  const lastOverlay = rows.filter((r) => r.type === "overlay").pop();
  const lastVideo = rows.filter((r) => r.type === "video").pop();
  const tool = (label: string, title: string, icon: React.ReactNode, onClick: () => void, { disabled = false, active = false } = {}) => (
    <button type="button" className={`snipline-timeline-tool${active ? " is-active" : ""}`} title={title} disabled={disabled} aria-pressed={active || undefined} onClick={onClick}>
      {icon}
      <span>{label}</span>
    </button>
  );
  const dropLane = (type: "overlay" | "video", after: string) => {
    const key = `auto-${type}:${after}`;
    const preview = dropPreview?.rowId === key;
    return (
      <div className="snipline-timeline-row snipline-timeline-row--drop" style={{ height: DROP_LANE_HEIGHT }}>
        <div className="snipline-timeline-track-header snipline-drop-head" style={{ height: DROP_LANE_HEIGHT }}>
          {type === "overlay" ? "+ T" : "+ V"}
        </div>
        <div
          className={`snipline-drop-lane${preview ? " is-over" : ""}`}
          data-auto-track-drop
          data-oc-auto-track-type={type}
          data-oc-auto-after-track-id={after}
          onDragOver={(e) => gestures.onDropLaneDragOver(e, type, after)}
          onDragLeave={gestures.onDragLeave}
          onDrop={(e) => gestures.onDropLaneDrop(e, type, after)}
        >
          {t(type === "overlay" ? "snipline.timeline.dropCreateOverlayTrack" : "snipline.timeline.dropCreateVideoTrack")}
        </div>
      </div>
    );
  };
  const rowsHeight = rows.reduce((h, r) => h + r.height + ROW_GAP, 0) + (lastOverlay ? DROP_LANE_HEIGHT : 0) + (lastVideo ? DROP_LANE_HEIGHT : 0) + (killAxis ? axisH + 2 : 0);
  return (
    <div className="snipline-timeline" data-testid="snipline-timeline">
      <div className="snipline-timeline-tools">
        {tool(t("snipline.timeline.undo"), t("snipline.timeline.undo"), <Undo2 size={13} aria-hidden />, () => s().undo(), { disabled: !canUndo })}
        {tool(t("snipline.timeline.redo"), t("snipline.timeline.redo"), <Redo2 size={13} aria-hidden />, () => s().redo(), { disabled: !canRedo })}
        {tool(t("snipline.timeline.split"), t("snipline.timeline.splitSelected"), <Scissors size={13} aria-hidden />, () => s().splitAtPlayhead(), { disabled: !hasItem })}
        {tool(t("snipline.timeline.delete"), t("snipline.timeline.deleteSelected"), <Trash2 size={13} aria-hidden />, () => s().deleteSelected(), { disabled: !hasItem })}
        {tool(t("snipline.timeline.deleteLeft"), t("snipline.timeline.deleteLeftSide"), <ArrowLeftToLine size={13} aria-hidden />, () => s().deleteTimelineSide("left"))}
        {tool(t("snipline.timeline.deleteRight"), t("snipline.timeline.deleteRightSide"), <ArrowRightToLine size={13} aria-hidden />, () => s().deleteTimelineSide("right"))}
        {tool(t("snipline.timeline.snap"), t("snipline.timeline.snapTitle"), <Magnet size={13} aria-hidden />, () => s().toggleSnap(), { active: snapEnabled })}
        {tool(t("snipline.killAxis.name"), t(kills.markers.length ? "snipline.killAxis.toggle" : "snipline.killAxis.empty"), <Crosshair size={13} aria-hidden />, () => setKillShown((v) => !v), { disabled: !kills.markers.length, active: killAxis })}
        <button type="button" className="snipline-timeline-tool" title={t("snipline.timeline.prevKeyframe")} disabled={prevKf === undefined} onClick={() => prevKf !== undefined && seekPaused(prevKf)}>
          ◆‹
        </button>
        <button type="button" className="snipline-timeline-tool" title={t("snipline.timeline.nextKeyframe")} disabled={nextKf === undefined} onClick={() => nextKf !== undefined && seekPaused(nextKf)}>
          ›◆
        </button>
        {tool(t("snipline.timeline.videoTrack"), t("snipline.timeline.addVideoTrack"), <Film size={13} aria-hidden />, () => s().addVideoTrack(selectedTrackId))}
        {tool(t("snipline.timeline.overlayTrack"), t("snipline.timeline.addOverlayTrack"), <Type size={13} aria-hidden />, () => s().addOverlayTrack())}
        {tool(t("snipline.timeline.audioTrack"), t("snipline.timeline.addAudioTrack"), <AudioLines size={13} aria-hidden />, () => s().addAudioTrack(selectedTrackId))}
        {tool(t("snipline.timeline.shortcuts"), t("snipline.timeline.shortcutsTitle"), <Keyboard size={13} aria-hidden />, () => setHelpOpen(true))}
        <span className="snipline-timeline-zoom">
          <button type="button" className="snipline-timeline-tool" title={t("snipline.timeline.zoomOut")} aria-label={t("snipline.timeline.zoomOut")} onClick={() => zoomTo(zoom / 1.25)}>
            <Minus size={13} aria-hidden />
          </button>
          <input type="range" min={0} max={100} step={0.25} aria-label={t("snipline.timeline.zoomSlider")} title={t("snipline.timeline.zoomSliderHint")} value={zoomToSlider(zoom)} onChange={(e) => zoomTo(sliderToZoom(Number(e.target.value)))} />
          <span className="snipline-zoom-value" title={t("snipline.timeline.zoomReset")} onDoubleClick={() => zoomTo(1)} data-testid="snipline-zoom-value">
            {Math.round(zoom * 100)}%
          </span>
          <button type="button" className="snipline-timeline-tool" title={t("snipline.timeline.zoomIn")} aria-label={t("snipline.timeline.zoomIn")} onClick={() => zoomTo(zoom * 1.25)}>
            <Plus size={13} aria-hidden />
          </button>
        </span>
      </div>
      <div className="snipline-timeline-scroll" data-oc-timeline-scroll ref={scroll} onScroll={onScroll}>
        <div className="snipline-timeline-content" style={{ width: HEADER_WIDTH + contentWidth }}>
          <div className="snipline-timeline-row snipline-timeline-ruler-row" style={{ height: rulerH }}>
            <div className="snipline-timeline-track-header snipline-ruler-head" style={{ height: rulerH }}>
              {t("snipline.timeline.ruler")}
            </div>
            <div className="snipline-ruler" data-oc-ruler style={{ width: contentWidth, height: rulerH }} onPointerDown={gestures.onRulerPointerDown}>
              {rulerTicks(pps, range, length).map((tick) => (
                <span key={tick} className="snipline-ruler-tick" style={{ left: tick * pps }}>
                  {rulerLabel(tick)}
                </span>
              ))}
              {markers.map((m, i) => (
                <span
                  key={String(m.id)}
                  className="snipline-marker"
                  data-timeline-marker={String(m.id)}
                  style={{ left: m.shownTime * pps, top: 14 + markerLevels[i] * 6, background: String(m.color || DEFAULT_MARKER_COLOR) }}
                  title={t("snipline.marker.tooltip", { label: m.label || t("snipline.marker.untitled"), time: rulerLabel(m.shownTime) })}
                  onPointerDown={(e) => gestures.onMarkerPointerDown(e, m)}
                  onDoubleClick={(e) => gestures.onMarkerDoubleClick(e, m)}
                  onContextMenu={(e) => gestures.onMarkerContextMenu(e, m)}
                />
              ))}
              <span className="snipline-playhead-line snipline-playhead-line--ruler" style={{ left: playhead * pps }} />
            </div>
          </div>
          <div className="snipline-timeline-rows" style={{ height: rowsHeight }}>
            {killAxis && (
              <div className="snipline-timeline-row" style={{ height: axisH }}>
                <div className="snipline-timeline-track-header snipline-kill-head" style={{ height: axisH }} title={t("snipline.killAxis.laneHint")}>
                  <Crosshair size={12} aria-hidden /> {t("snipline.killAxis.name")} <span className="snipline-count">{kills.markers.length}</span>
                </div>
                <div className="snipline-kill-axis" data-oc-kill-axis style={{ width: contentWidth, height: axisH }}>
                  {kills.spans
                    .filter((sp) => itemVisible(sp.start, sp.end - sp.start, range))
                    .map((sp) => (
                      <span key={sp.clipId} className="snipline-kill-span" style={{ left: sp.start * pps, width: Math.max(2, (sp.end - sp.start) * pps) }} />
                    ))}
                  {visibleKills.map((m, i) => (
                    <button
                      key={m.id}
                      type="button"
                      className={`snipline-kill-marker snipline-kill-marker--${m.kind}`}
                      data-timeline-kill-marker={m.id}
                      style={{ left: m.time * pps, top: 8 + killLevels[i] * 7, opacity: m.perspective === "victim" ? 0.45 : 1 }}
                      title={t("snipline.killAxis.markerTooltip", { label: killMarkerLabel(m, t), time: rulerLabel(m.time) })}
                      onClick={() => editorStore.getState().seekPlayhead(m.time)}
                    />
                  ))}
                  <span className="snipline-playhead-line" style={{ left: playhead * pps }} />
                </div>
              </div>
            )}
            {rows.map((row) => {
              const selected = row.type === "overlay" ? selectedTrackId === "overlay" && selectedOverlayTrackId === row.id : selectedTrackId === row.id;
              const preview = dropPreview && dropPreview.rowId === row.id ? dropPreview : null;
              return (
                <div key={row.id}>
                  <div className="snipline-timeline-row" style={{ height: row.height, marginBottom: ROW_GAP }}>
                    <TrackHeader row={row} selected={selected} />
                    <div
                      className={`snipline-timeline-lane snipline-timeline-lane--${row.type}${selected ? " snipline-timeline-lane--selected" : ""}`}
                      data-oc-lane
                      data-oc-track-id={row.id}
                      style={{ width: contentWidth, height: row.height, opacity: row.hidden ? 0.4 : 1 }}
                      onPointerDown={(e) => gestures.onLanePointerDown(e, row)}
                      onDragOver={(e) => gestures.onLaneDragOver(e, row)}
                      onDragLeave={gestures.onDragLeave}
                      onDrop={(e) => gestures.onLaneDrop(e, row)}
                    >
                      {row.items
                        .filter((item) => itemVisible(item.start, item.width, range) || selSet.has(item.id) || drag?.itemId === item.id)
                        .map((item) => {
                          const dragging = drag && drag.moved && (drag.itemId === item.id || (drag.selectionIds.includes(item.id) && drag.selectionMove));
                          const shownStart = dragging ? item.start + (drag.start - drag.sourceStart) : item.start;
                          const onOtherRow = dragging && drag.targetRowId !== row.id;
                          return (
                            <TimelineClipBlock
                              key={item.id}
                              rowId={row.id}
                              rowType={row.type}
                              item={drag?.trim && drag.itemId === item.id ? { ...item, start: drag.start, width: drag.width } : item}
                              pps={pps}
                              selected={selSet.has(item.id)}
                              invalid={!!dragging && !drag.valid}
                              dimmed={!!onOtherRow}
                              playhead={playhead}
                              selectedTransitionId={selectedTransitionId}
                              left={(drag?.trim && drag.itemId === item.id ? drag.start : onOtherRow ? item.start : shownStart) * pps}
                              streamUrl={row.type === "audio" && item.kind === "clip" ? directStreamUrl(item.item, () => null) : null}
                              range={range}
                              handlers={gestures.blockHandlers}
                            />
                          );
                        })}
                      {drag && drag.moved && !drag.trim && drag.targetRowId === row.id && drag.sourceRowId !== row.id && (
                        <div className={`snipline-drag-ghost${drag.valid ? "" : " is-invalid"}`} style={{ left: drag.start * pps, width: Math.max(8, drag.width * pps) }}>
                          {drag.label}
                        </div>
                      )}
                      {preview &&
                        (preview.createsTrack ? (
                          <div className="snipline-drop-line">{t("snipline.timeline.autoCreateVideoTrack")}</div>
                        ) : (
                          <div className="snipline-drop-preview" style={{ left: preview.time * pps, width: Math.max(8, preview.width * pps) }} />
                        ))}
                      <span className="snipline-playhead-line" style={{ left: playhead * pps }} />
                      {guide !== null && <span className="snipline-snap-guide" style={{ left: guide * pps }} />}
                    </div>
                  </div>
                  {row === lastOverlay && dropLane("overlay", row.id)}
                  {row === lastVideo && dropLane("video", row.id)}
                </div>
              );
            })}
          </div>
        </div>
      </div>
      {menu && <TimelineContextMenu menu={menu} onClose={() => setMenu(null)} />}
      {helpOpen && <ShortcutHelp onClose={() => setHelpOpen(false)} />}
    </div>
  );
}
