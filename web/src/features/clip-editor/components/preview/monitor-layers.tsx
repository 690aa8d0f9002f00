// The layers the monitor draws under and over the main layer: a video clip under it (or its
// transition companion) and an overlay (text, picture or video). Each lays out its box, its
// mirror, its picture with crop and fit and, for the "blur" fit, the blurred copy under it.
import { type PointerEvent as ReactPointerEvent, useRef } from "react";
import { overlayTransitionLook } from "../../lib/composition";
import { normalizeTransform } from "../../lib/keyframes";
import { layerBoxStyle, layerContent, mirrorStyle, textStyle } from "../../lib/layer-layout";
import { OVERLAY_TRANSFORM_DEFAULTS } from "../../lib/project-contract";
import { textFontChoice } from "../../lib/text-fonts";
import { AnimatedPicture, isGifOverlay } from "./animated-picture";
import { BlurredCopy } from "./blurred-copy";
import { LayerHandles } from "./monitor-controls";
import { MediaLayerVideo } from "./monitor-media";
import type { PreviewOverlay, UnderlayLayer } from "./monitor-types";
import type { Handle } from "./use-layer-drag";

export interface CanvasLook {
  width: number;
  height: number;
  blurAmount?: number;
  fit: string;
}

export function UnderlayView({
  layer,
  opacity,
  isPlaying,
  canvas,
  prefixTransform = "",
  transformOrigin = "",
  onDuration,
}: {
  layer: UnderlayLayer;
  opacity: number;
  isPlaying: boolean;
  canvas: CanvasLook;
  prefixTransform?: string;
  transformOrigin?: string;
  onDuration?: (sec: number) => void;
}) {
  const media = useRef<HTMLVideoElement | null>(null);
  const content = layerContent({
    transform: normalizeTransform(layer.transform),
    crop: layer.crop,
    contentFit: layer.contentFit ?? canvas.fit,
    canvasWidth: canvas.width,
    canvasHeight: canvas.height,
    sourceWidth: layer.sourceWidth,
    sourceHeight: layer.sourceHeight,
    blurAmount: canvas.blurAmount,
  });
  if (!layer.streamUrl) return null;
  return (
    <div className="pm-layer" style={{ ...layerBoxStyle(layer.transform, { opacity, prefixTransform }), transformOrigin: transformOrigin || undefined, filter: layer.filter }}>
      <div style={mirrorStyle(layer.flipHorizontal, layer.flipVertical)}>
        {content.blurred && <BlurredCopy layout={content.blurred} source={() => media.current} crop={layer.crop} />}
        <div style={content.picture.viewportStyle}>
          <MediaLayerVideo
            src={layer.streamUrl}
            sourceTime={layer.sourceTime}
            offset={layer.mediaTimeOffset}
            rate={layer.playbackRate}
            playing={isPlaying && !layer.freezePlayback && !layer.reversePlayback}
            seekTolerance={0.15}
            style={content.picture.mediaStyle}
            onDuration={onDuration}
            elementRef={media}
          />
        </div>
      </div>
    </div>
  );
}

export function OverlayView({
  overlay: o,
  selected,
  isPlaying,
  canvas,
  fontAssetSources,
  onHandleDown,
}: {
  overlay: PreviewOverlay;
  selected: boolean;
  isPlaying: boolean;
  canvas: CanvasLook;
  fontAssetSources?: Record<string, { family: string; url: string }>;
  onHandleDown: (e: ReactPointerEvent, handle: Handle) => void;
}) {
  const video = useRef<HTMLVideoElement | null>(null);
  const image = useRef<HTMLCanvasElement | HTMLImageElement | null>(null);
  const transform = normalizeTransform(o.transform, OVERLAY_TRANSFORM_DEFAULTS);
  const look = overlayTransitionLook(o._transition_state);
  const box = layerBoxStyle(transform, { opacity: look.opacity, prefixTransform: look.prefixTransform, defaults: OVERLAY_TRANSFORM_DEFAULTS });
  const filter = [o.filter, look.filter].filter(Boolean).join(" ") || undefined;
  const content =
    o.type === "text"
      ? null
      : layerContent({
          transform,
          crop: o.crop,
          contentFit: o.contentFit ?? "fill",
          canvasWidth: canvas.width,
          canvasHeight: canvas.height,
          sourceWidth: o.sourceWidth,
          sourceHeight: o.sourceHeight,
          blurAmount: canvas.blurAmount,
          defaults: OVERLAY_TRANSFORM_DEFAULTS,
        });
  let media = null;
  if (o.type === "text") {
    media = (
      <div className="pm-text" style={{ ...textStyle(o.text, canvas.height), fontFamily: `"${textFontChoice(o.text, fontAssetSources).family}", sans-serif` }}>
        {String(o.text?.content ?? "")}
      </div>
    );
  } else if (content && o.src) {
    const element =
      o.type === "webm" ? (
        <MediaLayerVideo
          src={o.src}
          sourceTime={o.sourceTime ?? 0}
          offset={o.mediaTimeOffset}
          playing={isPlaying}
          seekTolerance={isPlaying ? 0.22 : 0.04}
          loop={o.meta?.is_looping_animation === true}
          style={content.picture.mediaStyle}
          elementRef={video}
        />
      ) : isGifOverlay(o.asset_path, o.meta?.name) ? (
        <AnimatedPicture assetId={o.meta?.asset_id} src={o.src} localTime={o.sourceTime ?? 0} style={content.picture.mediaStyle} elementRef={image} />
      ) : (
        <img ref={(el) => void (image.current = el)} src={o.src} alt="" draggable={false} style={content.picture.mediaStyle} />
      );
    media = (
      <>
        {content.blurred && <BlurredCopy layout={content.blurred} source={() => (o.type === "webm" ? video.current : image.current)} crop={o.crop} />}
        <div style={content.picture.viewportStyle}>{element}</div>
      </>
    );
  }
  return (
    <div
      className={`pm-layer pm-overlay ${selected ? "is-selected" : ""}`}
      style={{ ...box, clipPath: look.clipPath || undefined, filter }}
      onPointerDown={(e) => onHandleDown(e, "move")}
      data-testid="pm-overlay"
    >
      <div style={mirrorStyle(o.flip_horizontal === true, o.flip_vertical === true)}>{media}</div>
      {selected && <LayerHandles scale={transform.scale} onHandleDown={onHandleDown} />}
    </div>
  );
}
