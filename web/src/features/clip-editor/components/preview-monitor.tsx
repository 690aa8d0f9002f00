// The clip editor's viewer: the canvas with the main layer, underlays, overlays and transition
// plates, hidden audio elements, and the transport row. The editor shell computes what to show
// at the playhead and passes it in; the monitor plays the media elements in step with the clock,
// hands playback between clips without a black frame and reports the presented time back.
import { Maximize2, Pause, Play, RotateCw, SkipBack, SkipForward, ZoomIn, ZoomOut } from "lucide-react";
import { type CSSProperties, type PointerEvent as ReactPointerEvent, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useT } from "../../../lib/i18n/use-t";
import { contentLayout, effectiveFit, layerBoxStyle, textStyle } from "../lib/composition";
import type { Item } from "../lib/body-utils";
import { OVERLAY_TRANSFORM_DEFAULTS, type Transform, TRANSFORM_LIMITS, VIDEO_TRANSFORM_DEFAULTS } from "../lib/project-contract";
import { normalizeTransform } from "../lib/keyframes";
import {
  audioNeedsHardSeek,
  audioOutput,
  canvasWidth,
  clampRate,
  correctedAudioRate,
  DRAG_THRESHOLD_PX,
  EMPTY_SLOTS,
  formatMonitorTime,
  nextSlots,
  parseMonitorTime,
  presentationDecision,
  slotPresented,
  snapAxis,
  snapRotation,
  stepZoom,
} from "../lib/playback-sync";
import { loadTextFont, textFontChoice } from "../lib/text-fonts";
import "./preview-monitor.css";
import type { MonitorAudio } from "../lib/preview-wiring";

export const MEDIA_DRAG_TYPE = "application/x-snipline-media";

export interface UnderlayLayer {
  id: string;
  streamUrl: string | null;
  sourceTime: number;
  mediaTimeOffset?: number;
  segmentedPreview?: boolean;
  playbackRate?: number;
  reversePlayback?: boolean;
  freezePlayback?: boolean;
  prewarm?: boolean;
  opacity?: number;
  transform?: Partial<Transform> | null;
  crop?: Item | null;
  contentFit?: string;
  sourceWidth?: number | null;
  sourceHeight?: number | null;
  flipHorizontal?: boolean;
  flipVertical?: boolean;
  filter?: string;
  transitionLayer?: boolean;
}

export type MonitorAudioItem = MonitorAudio;

export interface PreviewOverlay extends Item {
  src?: string | null;
  sourceTime?: number;
  mediaTimeOffset?: number;
  segmented?: boolean;
  filter?: string;
}

export interface PreviewMonitorProps {
  playheadSec?: number;
  totalSec?: number;
  isPlaying: boolean;
  userSeekToken?: number;
  onTogglePlay: () => void;
  onPlayheadChange?: (timeSec: number, info: { clipId: string | null; timelineSec: number }) => void;
  onTimelineSeek?: (t: number) => void;
  onDurationChange?: (sec: number) => void;
  onUnderlayDurationChange?: (id: string, sec: number) => void;
  streamUrl?: string | null;
  mediaTimeOffset?: number;
  segmentedPreview?: boolean;
  previewPending?: boolean;
  previewProxyError?: string;
  onPreviewRetry?: () => void;
  preloadStreamUrl?: string | null;
  previewClipId?: string | null;
  previewLabel?: string;
  sequenceMode?: boolean;
  timelinePlayhead?: number;
  timelineTotal?: number;
  previewOverlays?: PreviewOverlay[];
  playbackRate?: number;
  reversePlayback?: boolean;
  freezePlayback?: boolean;
  transitionMainOpacity?: number;
  transitionMainTransform?: string;
  transitionMainTransformOrigin?: string;
  transitionMainClipPath?: string;
  transitionCompanionTransform?: string;
  transitionCompanionTransformOrigin?: string;
  transitionFlashOpacity?: number;
  transitionBlackOpacity?: number;
  clipLocalTime?: number;
  mainFlipHorizontal?: boolean;
  mainFlipVertical?: boolean;
  mainCrop?: Item | null;
  mainSourceWidth?: number | null;
  mainSourceHeight?: number | null;
  mainFilter?: string;
  mainLayerTransform?: Partial<Transform> | null;
  mainLayerSelected?: boolean;
  onMainLayerTransform?: (patch: Partial<Transform>) => void;
  onMainLayerSelect?: () => void;
  mainIsVideoLayer?: boolean;
  mainMuted?: boolean;
  mainVolume?: number;
  audioPreviewItems?: MonitorAudioItem[];
  underlayLayers?: UnderlayLayer[];
  assetPreviewVersions?: Record<string, string>;
  fontAssetSources?: Record<string, { family: string; url: string }>;
  canvasFit?: string;
  canvasBackgroundColor?: string;
  canvasBlurAmount?: number;
  canvasWidth?: number;
  canvasHeight?: number;
  onDropMedia?: (media: unknown, at: { x: number; y: number }) => void;
  selectedOverlayId?: string | null;
  onOverlaySelect?: (id: string) => void;
  onOverlayDeselect?: () => void;
  onOverlayDragStart?: (id: string) => void;
  onOverlayTransform?: (id: string, patch: Partial<Transform>) => void;
}

type Handle = "move" | "scale" | "rotate" | "left" | "right" | "top" | "bottom";

interface DragState {
  target: "main" | string;
  handle: Handle;
  startX: number;
  startY: number;
  started: boolean;
  base: Transform;
  rect: DOMRect;
  startDistance: number;
  startAngle: number;
}

const clampField = (field: keyof Transform, v: number) => Math.min(TRANSFORM_LIMITS[field][1], Math.max(TRANSFORM_LIMITS[field][0], v));

let sharedAudioContext: AudioContext | null | undefined;
function audioContext(): AudioContext | null {
  if (sharedAudioContext !== undefined) return sharedAudioContext;
  const Ctor = (globalThis as unknown as { AudioContext?: typeof AudioContext }).AudioContext;
  sharedAudioContext = Ctor ? new Ctor() : null;
  return sharedAudioContext;
}

// Releases a media element's source.
function releaseMedia(el: HTMLMediaElement | null) {
  if (!el) return;
  el.pause();
  el.removeAttribute("src");
  el.load();
}

function AudioItemElement({ item, isPlaying, userSeekToken }: { item: MonitorAudioItem; isPlaying: boolean; userSeekToken: number }) {
  const ref = useRef<HTMLAudioElement | null>(null);
  const gain = useRef<GainNode | null>(null);
  const last = useRef<{ source: number; at: number; seekToken: number } | null>(null);
  useEffect(() => {
    const el = ref.current;
    const ctx = audioContext();
    if (!el || !ctx) return;
    try {
      const node = ctx.createGain();
      ctx.createMediaElementSource(el).connect(node).connect(ctx.destination);
      gain.current = node;
    } catch {
      gain.current = null;
    }
    return () => releaseMedia(el);
  }, []);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const out = audioOutput(item.volume, Boolean(item.preloadOnly), gain.current !== null);
    if (gain.current) gain.current.gain.value = out.gain;
    el.volume = out.elementVolume;
    el.muted = Boolean(item.preloadOnly) || item.muted || item.volume <= 0;
    (el as HTMLAudioElement & { preservesPitch?: boolean }).preservesPitch = item.preservePitch;
    const now = performance.now();
    const prev = last.current;
    const offBy = item.sourceTime - el.currentTime;
    const userSeek = prev !== null && prev.seekToken !== userSeekToken;
    const jump = prev ? item.sourceTime - prev.source : 0;
    const elapsed = prev ? (now - prev.at) / 1000 : 0;
    if (audioNeedsHardSeek({ offBy, userSeek: userSeek || prev === null, paused: !isPlaying, sourceJump: jump, elapsedSec: elapsed, rate: item.playbackRate })) {
      el.currentTime = Math.max(0, item.sourceTime);
      el.playbackRate = clampRate(item.playbackRate);
    } else if (isPlaying && el.readyState >= 2) {
      el.playbackRate = correctedAudioRate(item.playbackRate, offBy);
    }
    last.current = { source: item.sourceTime, at: now, seekToken: userSeekToken };
    const shouldPlay = isPlaying && !item.preloadOnly && !item.muted && !item.reversePlayback;
    if (shouldPlay && el.paused) {
      void audioContext()?.resume();
      el.play().catch(() => undefined);
    } else if (!shouldPlay && !el.paused) el.pause();
  }, [item, isPlaying, userSeekToken]);
  return <audio ref={ref} src={item.src} preload="auto" crossOrigin="anonymous" />;
}

function MediaLayerVideo({
  src,
  sourceTime,
  offset = 0,
  rate = 1,
  playing,
  seekTolerance,
  onDuration,
  style,
  muted = true,
  loop = false,
}: {
  src: string;
  sourceTime: number;
  offset?: number;
  rate?: number;
  playing: boolean;
  seekTolerance: number;
  onDuration?: (sec: number) => void;
  style?: CSSProperties;
  muted?: boolean;
  loop?: boolean;
}) {
  const ref = useRef<HTMLVideoElement | null>(null);
  useEffect(() => () => releaseMedia(ref.current), []);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const target = Math.max(0, sourceTime - offset);
    if (Math.abs(el.currentTime - target) > seekTolerance && (!playing || el.paused)) el.currentTime = target;
    el.playbackRate = clampRate(rate);
    if (playing && el.paused) el.play().catch(() => undefined);
    if (!playing && !el.paused) el.pause();
  }, [sourceTime, offset, rate, playing, seekTolerance]);
  return (
    <video
      ref={ref}
      src={src}
      muted={muted}
      loop={loop}
      playsInline
      preload="auto"
      style={style}
      onLoadedMetadata={(e) => onDuration?.(e.currentTarget.duration)}
    />
  );
}

export function PreviewMonitor(props: PreviewMonitorProps) {
  const t = useT();
  const {
    playheadSec = 0,
    totalSec = 68,
    isPlaying,
    userSeekToken = 0,
    streamUrl = null,
    mediaTimeOffset = 0,
    segmentedPreview = false,
    previewPending = false,
    previewProxyError = "",
    previewClipId = null,
    sequenceMode = false,
    canvasFit = "contain",
    canvasBackgroundColor = "#000000",
    canvasWidth: outWidth = 1920,
    canvasHeight: outHeight = 1080,
    playbackRate = 1,
    reversePlayback = false,
    freezePlayback = false,
  } = props;
  const aspect = outWidth / outHeight;
  const container = useRef<HTMLDivElement | null>(null);
  const canvas = useRef<HTMLDivElement | null>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const [zoom, setZoom] = useState(100);
  const [slots, setSlots] = useState(EMPTY_SLOTS);
  const slotVideos = useRef<[HTMLVideoElement | null, HTMLVideoElement | null]>([null, null]);
  const handoverStarted = useRef(0);
  const lastSeekAt = useRef(0);
  const lastReport = useRef(0);
  const [message, setMessage] = useState("");
  const [timeText, setTimeText] = useState<string | null>(null);
  const [guides, setGuides] = useState<{ x: number | null; y: number | null }>({ x: null, y: null });
  const drag = useRef<DragState | null>(null);

  useLayoutEffect(() => {
    const el = container.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(([entry]) => setBox({ width: entry.contentRect.width, height: entry.contentRect.height }));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const width = canvasWidth(box.width, box.height, aspect, zoom);

  // Slot hand-over: a new stream goes into the inactive slot.
  useEffect(() => {
    setSlots((s) => {
      const next = nextSlots(s, previewClipId, streamUrl, { segmentedPending: segmentedPreview && previewPending });
      if (next.pending && !s.pending) handoverStarted.current = performance.now();
      return next;
    });
  }, [previewClipId, streamUrl, segmentedPreview, previewPending]);

  const activeVideo = () => slotVideos.current[slots.activeIndex];
  // The clock's source time: the media element should show this.
  const expectedSource = playheadSec;

  // Presentation check per frame while a hand-over waits.
  useEffect(() => {
    if (!slots.pending) return;
    const el = activeVideo();
    if (!el) return;
    let handle = 0;
    let stopped = false;
    const check = () => {
      if (stopped) return;
      const decision = presentationDecision({
        waitingForHandover: true,
        mediaTime: el.currentTime + mediaTimeOffset,
        expectedTime: expectedSource,
        segmented: segmentedPreview,
        waitedMs: performance.now() - handoverStarted.current,
        seeking: el.seeking,
        sinceLastSeekMs: performance.now() - lastSeekAt.current,
      });
      if (decision.action === "present" && el.readyState >= 2) {
        setSlots((s) => slotPresented(s));
        return;
      }
      if (decision.action === "seek") {
        el.currentTime = Math.max(0, decision.to - mediaTimeOffset);
        lastSeekAt.current = performance.now();
      }
      handle = requestAnimationFrame(check);
    };
    handle = requestAnimationFrame(check);
    return () => {
      stopped = true;
      cancelAnimationFrame(handle);
    };
  }, [slots.pending, slots.activeIndex, mediaTimeOffset, expectedSource, segmentedPreview]);

  // The active element follows the clock: seeks after a user seek or while paused, plays while playing.
  useEffect(() => {
    const el = activeVideo();
    if (!el) return;
    const target = Math.max(0, playheadSec - mediaTimeOffset);
    const off = Math.abs(el.currentTime - target);
    if (reversePlayback) {
      if (off > 0.012) el.currentTime = target;
      if (!el.paused) el.pause();
      return;
    }
    if ((!isPlaying || freezePlayback) && off > 0.15) el.currentTime = target;
    el.playbackRate = clampRate(playbackRate);
    el.muted = props.mainMuted ?? true;
    el.volume = Math.min(1, Math.max(0, props.mainVolume ?? 1));
    if (isPlaying && !freezePlayback && el.paused) {
      el.play().catch((e: { name?: string; message?: string }) => {
        if (e?.name === "AbortError") return;
        setMessage(e?.message || t("snipline.preview.playFailed"));
        if (isPlaying) props.onTogglePlay();
      });
    } else if ((!isPlaying || freezePlayback) && !el.paused) el.pause();
  }, [playheadSec, isPlaying, mediaTimeOffset, playbackRate, reversePlayback, freezePlayback, slots.activeIndex, userSeekToken, props.mainMuted, props.mainVolume]);

  // While playing, the presented time is reported back at most every 45 ms, with the timeline
  // time it stands for: the anchor the inputs give advanced by the media time since, at the
  // clip's rate (also in sequence mode, where these reports move the editor's playhead).
  const anchor = useRef({ source: playheadSec, timeline: props.timelinePlayhead ?? playheadSec, rate: playbackRate });
  anchor.current = { source: playheadSec, timeline: props.timelinePlayhead ?? playheadSec, rate: playbackRate };
  useEffect(() => {
    if (!isPlaying) return;
    let handle = 0;
    const tick = () => {
      const el = activeVideo();
      const now = performance.now();
      if (el && !el.paused && now - lastReport.current >= 45) {
        lastReport.current = now;
        const media = el.currentTime + mediaTimeOffset;
        const a = anchor.current;
        const rate = Math.min(4, Math.max(0.25, a.rate || 1));
        props.onPlayheadChange?.(media, { clipId: previewClipId, timelineSec: a.timeline + (media - a.source) / rate });
      }
      handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(handle);
  }, [isPlaying, sequenceMode, mediaTimeOffset, previewClipId, slots.activeIndex]);

  const onMediaError = (e: React.SyntheticEvent<HTMLVideoElement>) => {
    const code = e.currentTarget.error?.code;
    setMessage(segmentedPreview ? t("snipline.preview.loadFailed") : code === 4 ? t("snipline.preview.codec") : t("snipline.preview.stream"));
  };
  useEffect(() => setMessage(""), [streamUrl]);

  // Direct manipulation of the main layer and the overlays.
  const transformOf = useCallback(
    (target: "main" | string): Transform => {
      if (target === "main") return normalizeTransform(props.mainLayerTransform, VIDEO_TRANSFORM_DEFAULTS);
      const o = props.previewOverlays?.find((x) => x.id === target);
      return normalizeTransform(o?._current_transform ?? o?.transform, OVERLAY_TRANSFORM_DEFAULTS);
    },
    [props.mainLayerTransform, props.previewOverlays],
  );
  const report = (target: "main" | string, patch: Partial<Transform>) => {
    if (target === "main") props.onMainLayerTransform?.(patch);
    else props.onOverlayTransform?.(target, patch);
  };
  const onPointerDown = (e: ReactPointerEvent, target: "main" | string, handle: Handle) => {
    if (!canvas.current) return;
    e.stopPropagation();
    const rect = canvas.current.getBoundingClientRect();
    const base = transformOf(target);
    const cx = rect.left + base.x * rect.width;
    const cy = rect.top + base.y * rect.height;
    drag.current = {
      target,
      handle,
      startX: e.clientX,
      startY: e.clientY,
      started: false,
      base,
      rect,
      startDistance: Math.hypot(e.clientX - cx, e.clientY - cy) || 1,
      startAngle: Math.atan2(e.clientY - cy, e.clientX - cx),
    };
    (e.target as Element).setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.startX;
    const dy = e.clientY - d.startY;
    if (!d.started) {
      if (Math.hypot(dx, dy) < DRAG_THRESHOLD_PX) return;
      d.started = true;
      if (d.target !== "main") props.onOverlayDragStart?.(d.target);
    }
    const fx = dx / d.rect.width;
    const fy = dy / d.rect.height;
    const cx = d.rect.left + d.base.x * d.rect.width;
    const cy = d.rect.top + d.base.y * d.rect.height;
    if (d.handle === "move") {
      const sx = snapAxis(d.base.x + fx);
      const sy = snapAxis(d.base.y + fy);
      setGuides({ x: sx.guide, y: sy.guide });
      report(d.target, { x: clampField("x", sx.value), y: clampField("y", sy.value) });
    } else if (d.handle === "scale") {
      const ratio = Math.hypot(e.clientX - cx, e.clientY - cy) / d.startDistance;
      report(d.target, { scale: clampField("scale", d.base.scale * ratio) });
    } else if (d.handle === "rotate") {
      const angle = Math.atan2(e.clientY - cy, e.clientX - cx);
      report(d.target, { rotation: snapRotation(d.base.rotation + ((angle - d.startAngle) * 180) / Math.PI) });
    } else if (d.handle === "left" || d.handle === "right") {
      report(d.target, { width: clampField("width", d.base.width + 2 * (d.handle === "right" ? fx : -fx)) });
    } else {
      report(d.target, { height: clampField("height", d.base.height + 2 * (d.handle === "bottom" ? fy : -fy)) });
    }
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    setGuides({ x: null, y: null });
    if (d && !d.started) {
      if (d.target === "main") props.onMainLayerSelect?.();
      else props.onOverlaySelect?.(d.target);
    }
  };

  const handles = (target: "main" | string, scale: number) => (
    <div className="pm-handles" style={{ "--pm-handle-scale": String(1 / Math.max(0.01, Math.abs(scale))) } as CSSProperties}>
      {(["left", "right", "top", "bottom"] as const).map((h) => (
        <span key={h} className={`pm-handle pm-edge pm-${h}`} onPointerDown={(e) => onPointerDown(e, target, h)} />
      ))}
      {["tl", "tr", "bl", "br"].map((c) => (
        <span key={c} className={`pm-handle pm-corner pm-${c}`} onPointerDown={(e) => onPointerDown(e, target, "scale")} />
      ))}
      <span className="pm-handle pm-rotate" onPointerDown={(e) => onPointerDown(e, target, "rotate")}>
        <RotateCw size={10} />
      </span>
    </div>
  );

  const mainTransform = transformOf("main");
  const mainLayout = contentLayout({
    transform: mainTransform,
    crop: props.mainCrop,
    contentFit: effectiveFit({}, canvasFit === "blur" ? "contain" : canvasFit),
    canvasWidth: outWidth,
    canvasHeight: outHeight,
    sourceWidth: props.mainSourceWidth,
    sourceHeight: props.mainSourceHeight,
  });
  const mainBox = layerBoxStyle(mainTransform, {
    flipHorizontal: props.mainFlipHorizontal,
    flipVertical: props.mainFlipVertical,
    opacity: props.transitionMainOpacity ?? 1,
    prefixTransform: props.transitionMainTransform ?? "",
  });

  const total = sequenceMode ? (props.timelineTotal ?? totalSec) : totalSec;
  const shown = sequenceMode ? (props.timelinePlayhead ?? playheadSec) : playheadSec;
  const seek = (v: number) => {
    const tt = Math.min(total, Math.max(0, v));
    if (sequenceMode) props.onTimelineSeek?.(tt);
    else {
      props.onPlayheadChange?.(tt, { clipId: previewClipId, timelineSec: tt });
      const el = activeVideo();
      if (el) el.currentTime = Math.max(0, tt - mediaTimeOffset);
    }
  };
  const applyTime = () => {
    if (timeText === null) return;
    const v = parseMonitorTime(timeText, total);
    if (v !== null) seek(v);
    setTimeText(null);
  };

  const underlays = props.underlayLayers ?? [];
  const promoted = slots.pending ? underlays.find((u) => u.prewarm && u.id === previewClipId) : undefined;
  const noStream = !streamUrl && !slots.slots.some(Boolean);
  const status = previewProxyError
    ? previewProxyError
    : message || (segmentedPreview && previewPending ? t("snipline.preview.generating") : slots.pending && !promoted ? t("snipline.preview.loading") : "");

  const overlayNodes = useMemo(() => props.previewOverlays ?? [], [props.previewOverlays]);
  useEffect(() => {
    for (const o of overlayNodes) if (o.type === "text") void loadTextFont(textFontChoice(o.text, props.fontAssetSources), String(o.text?.content ?? ""));
  }, [overlayNodes, props.fontAssetSources]);

  return (
    <div className="preview-monitor" data-testid="preview-monitor">
      <div
        className="pm-stage"
        ref={container}
        onWheel={(e) => {
          if (!e.ctrlKey) return;
          e.preventDefault();
          setZoom((z) => stepZoom(z, e.deltaY < 0 ? 1 : -1));
        }}
      >
        <div
          ref={canvas}
          className="pm-canvas"
          style={{ width, height: width / aspect, background: canvasBackgroundColor, containerType: "size" } as CSSProperties}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerDown={() => props.onOverlayDeselect?.()}
          onDragOver={(e) => e.dataTransfer.types.includes(MEDIA_DRAG_TYPE) && e.preventDefault()}
          onDrop={(e) => {
            const raw = e.dataTransfer.getData(MEDIA_DRAG_TYPE);
            if (!raw || !canvas.current) return;
            e.preventDefault();
            const r = canvas.current.getBoundingClientRect();
            try {
              props.onDropMedia?.(JSON.parse(raw), { x: (e.clientX - r.left) / r.width, y: (e.clientY - r.top) / r.height });
            } catch {
              // not media of the bin
            }
          }}
        >
          {underlays.map((u) => {
            const layout = contentLayout({ transform: normalizeTransform(u.transform), crop: u.crop, contentFit: u.contentFit ?? canvasFit, canvasWidth: outWidth, canvasHeight: outHeight, sourceWidth: u.sourceWidth, sourceHeight: u.sourceHeight });
            const visible = u === promoted ? 1 : u.prewarm ? 0 : (u.opacity ?? 1);
            return (
              u.streamUrl && (
                <div key={u.id} className="pm-layer" style={{ ...layerBoxStyle(u.transform, { flipHorizontal: u.flipHorizontal, flipVertical: u.flipVertical, opacity: visible, prefixTransform: u.transitionLayer ? (props.transitionCompanionTransform ?? "") : "" }), filter: u.filter }}>
                  <div style={layout.viewportStyle}>
                    <MediaLayerVideo
                      src={u.streamUrl}
                      sourceTime={u.sourceTime}
                      offset={u.mediaTimeOffset}
                      rate={u.playbackRate}
                      playing={isPlaying && !u.freezePlayback && !u.reversePlayback}
                      seekTolerance={0.15}
                      style={layout.mediaStyle}
                      onDuration={(d) => props.onUnderlayDurationChange?.(u.id, d)}
                    />
                  </div>
                </div>
              )
            );
          })}
          <div className="pm-layer pm-main" style={{ ...mainBox, transformOrigin: props.transitionMainTransformOrigin || undefined, clipPath: props.transitionMainClipPath || undefined, filter: props.mainFilter }}>
            <div style={mainLayout.viewportStyle} onPointerDown={(e) => props.mainIsVideoLayer && onPointerDown(e, "main", "move")}>
              {slots.slots.map((stream, index) =>
                stream ? (
                  <video
                    key={stream.identity}
                    ref={(el) => {
                      slotVideos.current[index] = el;
                    }}
                    className={`pm-slot ${index === slots.activeIndex ? "is-active" : "is-outgoing"}`}
                    src={stream.streamUrl}
                    muted={index !== slots.activeIndex || (props.mainMuted ?? true)}
                    playsInline
                    preload="auto"
                    style={{ ...mainLayout.mediaStyle, zIndex: index === slots.activeIndex ? 2 : 1 }}
                    onLoadedMetadata={index === slots.activeIndex ? (e) => props.onDurationChange?.(e.currentTarget.duration) : undefined}
                    onError={index === slots.activeIndex ? onMediaError : undefined}
                    onEnded={index === slots.activeIndex && isPlaying && !sequenceMode ? () => props.onTogglePlay() : undefined}
                  />
                ) : null,
              )}
            </div>
            {props.mainLayerSelected && props.mainIsVideoLayer && handles("main", mainTransform.scale)}
          </div>
          {props.preloadStreamUrl && <video className="pm-hidden" src={props.preloadStreamUrl} muted preload="auto" />}
          {overlayNodes.map((o) => {
            const transform = normalizeTransform(o._current_transform ?? o.transform, OVERLAY_TRANSFORM_DEFAULTS);
            const style = layerBoxStyle(transform, { flipHorizontal: o.flip_horizontal, flipVertical: o.flip_vertical, defaults: OVERLAY_TRANSFORM_DEFAULTS });
            const selected = props.selectedOverlayId === o.id;
            return (
              <div key={o.id} className={`pm-layer pm-overlay ${selected ? "is-selected" : ""}`} style={{ ...style, filter: o.filter }} onPointerDown={(e) => onPointerDown(e, o.id, "move")} data-testid="pm-overlay">
                {o.type === "text" ? (
                  <div className="pm-text" style={{ ...textStyle(o.text, outHeight), fontFamily: `"${textFontChoice(o.text, props.fontAssetSources).family}", sans-serif` }}>
                    {String(o.text?.content ?? "")}
                  </div>
                ) : o.type === "webm" && o.src ? (
                  <MediaLayerVideo src={o.src} sourceTime={o.sourceTime ?? 0} offset={o.mediaTimeOffset} playing={isPlaying} seekTolerance={isPlaying ? 0.22 : 0.04} loop={o.meta?.is_looping_animation === true} style={{ width: "100%", height: "100%", objectFit: "fill" }} />
                ) : o.src ? (
                  <img src={o.src} alt="" draggable={false} style={{ width: "100%", height: "100%", objectFit: "fill" }} />
                ) : null}
                {selected && handles(o.id, transform.scale)}
              </div>
            );
          })}
          {(props.transitionFlashOpacity ?? 0) > 0 && <div className="pm-plate" style={{ background: "#ffffff", opacity: props.transitionFlashOpacity }} />}
          {(props.transitionBlackOpacity ?? 0) > 0 && <div className="pm-plate" style={{ background: "#000000", opacity: props.transitionBlackOpacity }} />}
          {guides.x !== null && <div className="pm-guide pm-guide-x" style={{ left: `${guides.x * 100}%` }} />}
          {guides.y !== null && <div className="pm-guide pm-guide-y" style={{ top: `${guides.y * 100}%` }} />}
          {noStream && !sequenceMode && <div className="pm-placeholder">{t("snipline.preview.dropHint")}</div>}
          {status && (
            <div className="pm-message" role="status">
              <span>{status}</span>
              {previewProxyError && props.onPreviewRetry && (
                <button type="button" onClick={props.onPreviewRetry}>
                  {t("snipline.preview.retry")}
                </button>
              )}
            </div>
          )}
        </div>
      </div>
      <div className="pm-transport">
        <button type="button" aria-label={t("snipline.preview.toStart")} onClick={() => seek(0)}>
          <SkipBack size={14} />
        </button>
        <button type="button" aria-label={isPlaying ? t("snipline.preview.pause") : t("snipline.preview.play")} disabled={!sequenceMode && noStream} onClick={props.onTogglePlay}>
          {isPlaying ? <Pause size={14} /> : <Play size={14} />}
        </button>
        <button type="button" aria-label={t("snipline.preview.toEnd")} onClick={() => seek(total)}>
          <SkipForward size={14} />
        </button>
        <input
          className="pm-time"
          aria-label={t("snipline.preview.time")}
          value={timeText ?? formatMonitorTime(shown)}
          onChange={(e) => setTimeText(e.target.value)}
          onBlur={applyTime}
          onKeyDown={(e) => {
            if (e.key === "Enter") applyTime();
            if (e.key === "Escape") setTimeText(null);
          }}
        />
        <span className="pm-total">/ {formatMonitorTime(total)}</span>
        <input className="pm-seek" type="range" min={0} max={Math.max(0.01, total)} step={0.01} value={Math.min(shown, total)} aria-label={t("snipline.preview.seek")} onChange={(e) => seek(Number(e.target.value))} />
        <button type="button" aria-label={t("snipline.preview.zoomOut")} onClick={() => setZoom((z) => stepZoom(z, -1))}>
          <ZoomOut size={14} />
        </button>
        <span className="pm-zoom">{zoom}%</span>
        <button type="button" aria-label={t("snipline.preview.zoomIn")} onClick={() => setZoom((z) => stepZoom(z, 1))}>
          <ZoomIn size={14} />
        </button>
        <button type="button" aria-label={t("snipline.preview.fullscreen")} onClick={() => (document.fullscreenElement ? document.exitFullscreen() : container.current?.requestFullscreen())?.catch?.(() => undefined)}>
          <Maximize2 size={14} />
        </button>
      </div>
      {(props.audioPreviewItems ?? []).map((item) => (
        <AudioItemElement key={`${item.trackId}|${item.id}|${item.src}`} item={item} isPlaying={isPlaying} userSeekToken={userSeekToken} />
      ))}
    </div>
  );
}
