// One block of a timeline row: label, trim handles, speed-ramp segments, keyframe diamonds,
// transition annotations and, on audio rows, waveform tiles.
import { memo, type PointerEvent } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { metaOf } from "../../lib/body-utils";
import type { VisualItem } from "../../lib/project-body";
import { numberOr } from "../../../../lib/numbers";
import { speedSegments, sourceSpan } from "../../lib/clip-timing";
import { type RowItem, type RowType, rulerLabel, transitionTypeName } from "../../lib/timeline-layout";
import { tileRange, tileWidth, TILE_WIDTH } from "../../lib/waveform";
import { tileBarTimes, WaveformCanvas } from "./waveform-canvas";

export interface BlockHandlers {
  onPress(e: PointerEvent, row: { id: string; type: RowType }, item: RowItem): void;
  onTrim(e: PointerEvent, row: { id: string; type: RowType }, item: RowItem, edge: "left" | "right"): void;
  onKeyframe(e: PointerEvent, row: { id: string; type: RowType }, item: RowItem, kind: "transform" | "audio", time: number): void;
  onKeyframeDelete(row: { id: string; type: RowType }, item: RowItem, kind: "transform" | "audio", time: number): void;
  onContextMenu(e: React.MouseEvent, row: { id: string; type: RowType }, item: RowItem): void;
  onTransition(eventId: string): void;
}

export function blockTone(rowType: RowType, item: VisualItem): string {
  if (rowType === "video") return "video";
  if (rowType === "audio" || metaOf(item).kind === "audio") return "audio";
  if (item.type === "text") return "text";
  if (metaOf(item).kind === "image" || item.type === "sticker") return "image";
  return "text";
}

interface Props {
  rowId: string;
  rowType: RowType;
  item: RowItem;
  pps: number;
  selected: boolean;
  invalid: boolean;
  dimmed: boolean;
  playhead: number;
  selectedTransitionId: string | null;
  left: number;
  streamUrl: string | null;
  range: { start: number; end: number };
  handlers: BlockHandlers;
}

function BlockImpl({ rowId, rowType, item, pps, selected, invalid, dimmed, playhead, selectedTransitionId, left, streamUrl, range, handlers }: Props) {
  const t = useT();
  const row = { id: rowId, type: rowType };
  const width = Math.max(8, item.width * pps);
  const tone = blockTone(rowType, item.item);
  const cls = ["snipline-timeline-clip", `snipline-timeline-clip--${tone}`, selected ? "snipline-timeline-clip--selected" : "", invalid ? "snipline-timeline-clip--invalid" : "", dimmed ? "snipline-timeline-clip--dimmed" : ""].filter(Boolean).join(" ");
  const label = item.label || String(metaOf(item.item).name || "") || t("snipline.clip.untitled");
  const clip = item.kind === "clip" ? item.item : null;
  const segments = clip && Array.isArray(clip.speed_keyframes) && clip.speed_keyframes.length >= 2 ? speedSegments(clip) : [];
  const span = sourceSpan(clip);
  const trimIn = numberOr(item.item.trim_in, 0);
  let segLeft = 0;
  const segWidths = segments.map((seg) => (seg.sourceEnd - seg.sourceStart) / seg.speed);
  const segTotal = segWidths.reduce((a, b) => a + b, 0) || 1;
  const keyframes: { kind: "transform" | "audio"; time: number }[] = [];
  for (const k of Array.isArray(item.item.keyframes) ? item.item.keyframes : []) keyframes.push({ kind: "transform", time: numberOr(k.time_sec, -1) });
  if (clip) for (const k of Array.isArray(clip.audio_keyframes) ? clip.audio_keyframes : []) keyframes.push({ kind: "audio", time: numberOr(k.time_sec, -1) });
  const ins = item.edges.filter((e) => e.edge === "in");
  const outs = item.edges.filter((e) => e.edge === "out");
  const compact = ins.length > 0 && outs.length > 0 && width < 224;
  const raised = segments.length > 0 ? 12 : 0;
  const annotation = (edge: (typeof item.edges)[number]) => {
    const w = Math.min(width, Math.max(3, Math.min(item.width, edge.duration) * pps));
    const type = transitionTypeName(edge.type, t);
    const duration = edge.totalDuration.toFixed(2);
    const full = t(edge.edge === "in" ? "snipline.clip.transitionIn" : "snipline.clip.transitionOut", { type, duration });
    const short = t(edge.edge === "in" ? "snipline.clip.transitionInShort" : "snipline.clip.transitionOutShort", { duration });
    return (
      <button
        key={`${edge.eventId}:${edge.edge}`}
        type="button"
        className={`snipline-transition-marker snipline-transition-marker--${edge.edge}${selectedTransitionId === edge.eventId ? " is-selected" : ""}`}
        data-transition-marker={edge.edge}
        data-transition-event-id={edge.eventId}
        title={full}
        style={{ width: w, bottom: 2 + raised, [edge.edge === "in" ? "left" : "right"]: 0 }}
        onPointerDown={(e) => e.stopPropagation()}
        onClick={(e) => {
          e.stopPropagation();
          handlers.onTransition(edge.eventId);
        }}
      >
        {!compact && w >= 36 ? (w >= 86 ? full : short) : ""}
      </button>
    );
  };
  // Waveform tiles of the visible span (audio clips).
  const waveClip = rowType === "audio" && streamUrl ? clip : null;
  let tiles: number[] = [];
  if (waveClip) {
    const spanStart = Math.max(item.start, range.start);
    const spanEnd = Number.isFinite(range.end) ? Math.min(item.start + item.width, range.end) : spanStart + (3 * TILE_WIDTH) / pps;
    if (spanEnd > spanStart) tiles = tileRange(spanStart, spanEnd, item.start, pps);
  }
  return (
    <div
      className={cls}
      data-oc-clip-id={item.id}
      data-oc-clip-tone={tone}
      style={{ left, width }}
      title={label}
      onPointerDown={(e) => handlers.onPress(e, row, item)}
      onContextMenu={(e) => handlers.onContextMenu(e, row, item)}
    >
      {waveClip && tiles.map((k) => {
        const w = tileWidth(k, item.width, pps);
        const bars = Math.min(512, Math.max(16, Math.ceil(w / 3)));
        const times = tileBarTimes(waveClip, (k * TILE_WIDTH) / pps, w / pps, bars);
        const lo = Math.min(...times);
        const hi = Math.max(...times);
        const step = Math.max(0.001, (hi - lo) / bars);
        return (
          <WaveformCanvas
            key={k}
            clip={waveClip}
            streamUrl={streamUrl}
            spanStart={Math.max(0, lo - step / 2)}
            spanEnd={hi + step / 2}
            bars={bars}
            barTimes={times}
            style={{ position: "absolute", left: k * TILE_WIDTH, width: w, top: 12, bottom: 0 }}
          />
        );
      })}
      <span className="snipline-timeline-clip-label">{label}</span>
      {segments.length > 0 && (
        <div className="snipline-speed-ramp">
          {segments.map((seg, i) => {
            const pct = (segWidths[i] / segTotal) * 100;
            const l = segLeft;
            segLeft += pct;
            const from = Math.round(((seg.sourceStart - trimIn) / span) * 100);
            const to = Math.round(((seg.sourceEnd - trimIn) / span) * 100);
            return (
              <span key={i} className={`snipline-speed-ramp-segment snipline-speed-ramp-segment--${i % 2 ? "odd" : "even"}`} style={{ left: `${l}%`, width: `${pct}%` }} title={t("snipline.clip.speedSegment", { speed: seg.speed.toFixed(2), from, to })}>
                {(pct / 100) * width >= 28 ? `${seg.speed.toFixed(2)}x` : ""}
              </span>
            );
          })}
        </div>
      )}
      {keyframes
        .filter((k) => k.time >= 0 && k.time <= item.width + 0.001)
        .map((k, i) => {
          const at = item.start + k.time;
          const near = Math.abs(at - playhead) <= 0.04;
          return (
            <span
              key={`${k.kind}-${i}`}
              className={`snipline-keyframe${near ? " is-current" : ""}`}
              data-timeline-keyframe={k.kind}
              style={{ left: `${(k.time / item.width) * 100}%`, top: k.kind === "transform" ? 8 : 22, background: k.kind === "transform" ? "#f59e0b" : "#22d3ee" }}
              title={t("snipline.clip.keyframeTooltip", { kind: t(k.kind === "transform" ? "snipline.clip.keyframeKindTransform" : "snipline.clip.keyframeKindAudio"), time: rulerLabel(at) })}
              onPointerDown={(e) => handlers.onKeyframe(e, row, item, k.kind, at)}
              onDoubleClick={(e) => {
                e.stopPropagation();
                handlers.onKeyframeDelete(row, item, k.kind, at);
              }}
            />
          );
        })}
      {compact ? (
        <div className="snipline-transition-marker snipline-transition-marker--compact" style={{ bottom: 2 + raised }}>
          {[...ins, ...outs].map((edge) => (
            <button
              key={`${edge.eventId}:${edge.edge}`}
              type="button"
              data-transition-marker={edge.edge}
              data-transition-event-id={edge.eventId}
              className={selectedTransitionId === edge.eventId ? "is-selected" : ""}
              onPointerDown={(e) => e.stopPropagation()}
              onClick={(e) => {
                e.stopPropagation();
                handlers.onTransition(edge.eventId);
              }}
            >
              {t(edge.edge === "in" ? "snipline.clip.transitionInShort" : "snipline.clip.transitionOutShort", { duration: edge.totalDuration.toFixed(2) })}
            </button>
          ))}
        </div>
      ) : (
        item.edges.map(annotation)
      )}
      <span className="snipline-trim snipline-trim--left" data-oc-trim="left" aria-label={t("snipline.clip.trimStart")} onPointerDown={(e) => handlers.onTrim(e, row, item, "left")} />
      <span className="snipline-trim snipline-trim--right" data-oc-trim="right" aria-label={t("snipline.clip.trimEnd")} onPointerDown={(e) => handlers.onTrim(e, row, item, "right")} />
    </div>
  );
}

export const TimelineClipBlock = memo(BlockImpl);
