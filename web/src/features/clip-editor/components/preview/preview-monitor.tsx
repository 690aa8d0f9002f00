// The clip editor's viewer: the canvas with the main layer, underlays, overlays and transition
// plates, hidden audio elements, and the transport row. The editor shell computes what to show
// at the playhead and passes it in; the monitor plays the media elements in step with the clock
// (use-monitor-playback), hands playback between clips without a black frame and reports the
// presented time back. Layers are moved and resized on the canvas (use-layer-drag).
import { type CSSProperties, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { layerBoxStyle, layerContent, mirrorStyle } from "../../lib/layer-layout";
import { MEDIA_DRAG_TYPE } from "../../lib/media-drag";
import { canvasWidth, stepZoom } from "../../lib/playback-sync";
import { loadTextFont, textFontChoice } from "../../lib/text-fonts";
import { BlurredCopy } from "./blurred-copy";
import { LayerHandles, MonitorTransport } from "./monitor-controls";
import { AudioItemElement } from "./monitor-media";
import { type CanvasLook, OverlayView, UnderlayView } from "./monitor-layers";
import type { PreviewMonitorProps } from "./monitor-types";
import { useLayerDrag } from "./use-layer-drag";
import { useMonitorPlayback } from "./use-monitor-playback";
import "./preview-monitor.css";

export type { MonitorAudioItem, PreviewMonitorProps, PreviewOverlay, UnderlayLayer } from "./monitor-types";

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
  } = props;
  const aspect = outWidth / outHeight;
  const container = useRef<HTMLDivElement | null>(null);
  const canvas = useRef<HTMLDivElement | null>(null);
  const [box, setBox] = useState({ width: 0, height: 0 });
  const [zoom, setZoom] = useState(100);
  const { slots, slotVideos, activeVideo, message, onMediaError } = useMonitorPlayback(props);
  const { guides, transformOf, onPointerDown, onPointerMove, onPointerUp } = useLayerDrag(canvas, props);

  useLayoutEffect(() => {
    const el = container.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(([entry]) => setBox({ width: entry.contentRect.width, height: entry.contentRect.height }));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const width = canvasWidth(box.width, box.height, aspect, zoom);

  const mainTransform = transformOf("main");
  const look: CanvasLook = { width: outWidth, height: outHeight, blurAmount: props.canvasBlurAmount, fit: canvasFit };
  const mainContent = layerContent({
    transform: mainTransform,
    crop: props.mainCrop,
    contentFit: canvasFit,
    canvasWidth: outWidth,
    canvasHeight: outHeight,
    sourceWidth: props.mainSourceWidth,
    sourceHeight: props.mainSourceHeight,
    blurAmount: props.canvasBlurAmount,
  });
  const mainBox = layerBoxStyle(mainTransform, {
    opacity: props.transitionMainOpacity ?? 1,
    prefixTransform: props.transitionMainTransform ?? "",
  });
  // The frame the main layer shows: the active slot once it has one, else the one going out.
  const shownMainVideo = () => {
    const active = slotVideos.current[slots.activeIndex];
    if (active && active.readyState >= 2) return active;
    return (slots.outgoingIndex !== null ? slotVideos.current[slots.outgoingIndex] : null) ?? active;
  };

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
          {underlays.map((u) => (
            <UnderlayView
              key={u.id}
              layer={u}
              opacity={u === promoted ? 1 : u.prewarm ? 0 : (u.opacity ?? 1)}
              isPlaying={isPlaying}
              canvas={look}
              prefixTransform={u.transitionLayer ? (props.transitionCompanionTransform ?? "") : ""}
              transformOrigin={u.transitionLayer ? (props.transitionCompanionTransformOrigin ?? "") : ""}
              onDuration={u.segmentedPreview ? undefined : (d) => props.onUnderlayDurationChange?.(u.id, d)}
            />
          ))}
          <div className="pm-layer pm-main" style={{ ...mainBox, transformOrigin: props.transitionMainTransformOrigin || undefined, clipPath: props.transitionMainClipPath || undefined, filter: props.mainFilter }}>
            <div style={mirrorStyle(props.mainFlipHorizontal, props.mainFlipVertical)}>
              {mainContent.blurred && slots.slots.some(Boolean) && <BlurredCopy layout={mainContent.blurred} source={shownMainVideo} crop={props.mainCrop} />}
              <div style={mainContent.picture.viewportStyle} onPointerDown={(e) => props.mainIsVideoLayer && onPointerDown(e, "main", "move")}>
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
                      style={{ ...mainContent.picture.mediaStyle, zIndex: index === slots.activeIndex ? 2 : 1 }}
                      onLoadedMetadata={index === slots.activeIndex && !segmentedPreview ? (e) => props.onDurationChange?.(e.currentTarget.duration) : undefined}
                      onError={index === slots.activeIndex ? onMediaError : undefined}
                      onEnded={index === slots.activeIndex && isPlaying && !sequenceMode ? () => props.onTogglePlay() : undefined}
                    />
                  ) : null,
                )}
              </div>
            </div>
            {props.mainLayerSelected && props.mainIsVideoLayer && <LayerHandles scale={mainTransform.scale} onHandleDown={(e, h) => onPointerDown(e, "main", h)} />}
          </div>
          {props.preloadStreamUrl && <video className="pm-hidden" src={props.preloadStreamUrl} muted preload="auto" />}
          {overlayNodes.map((o) => (
            <OverlayView
              key={o.id}
              overlay={o}
              selected={props.selectedOverlayId === o.id}
              isPlaying={isPlaying}
              canvas={look}
              fontAssetSources={props.fontAssetSources}
              onHandleDown={(e, h) => onPointerDown(e, o.id, h)}
            />
          ))}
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
      <MonitorTransport
        isPlaying={isPlaying}
        canPlay={sequenceMode || !noStream}
        shown={shown}
        total={total}
        zoom={zoom}
        onSeek={seek}
        onTogglePlay={props.onTogglePlay}
        onZoom={(direction) => setZoom((z) => stepZoom(z, direction))}
        onFullscreen={() => (document.fullscreenElement ? document.exitFullscreen() : container.current?.requestFullscreen())?.catch?.(() => undefined)}
      />
      {(props.audioPreviewItems ?? []).map((item) => (
        <AudioItemElement key={`${item.trackId}|${item.id}|${item.src}`} item={item} isPlaying={isPlaying} userSeekToken={userSeekToken} />
      ))}
    </div>
  );
}
