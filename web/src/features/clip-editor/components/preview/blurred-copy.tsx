// The blurred cover copy under a picture drawn with the "blur" fit: the shown frame of the
// layer's own media element, redrawn on a small surface whenever that frame changes.
import { useEffect, useRef } from "react";
import { type BlurredCopyLayout, drawBlurSurface } from "../../lib/layer-layout";
import type { Crop } from "../../lib/project-body";

export type MediaSource = () => HTMLVideoElement | HTMLImageElement | HTMLCanvasElement | null;

function pictureSize(el: HTMLVideoElement | HTMLImageElement | HTMLCanvasElement): { width: number; height: number; ready: boolean; at: string } {
  if (el instanceof HTMLVideoElement) return { width: el.videoWidth, height: el.videoHeight, ready: el.readyState >= 2, at: `${el.currentSrc}@${el.currentTime}` };
  // a picture drawn frame by frame (an animated GIF) names its frame
  if (el instanceof HTMLCanvasElement) return { width: el.width, height: el.height, ready: true, at: `canvas@${el.dataset.gifFrame ?? ""}` };
  return { width: el.naturalWidth, height: el.naturalHeight, ready: el.complete, at: el.currentSrc };
}

export function BlurredCopy({ layout, source, crop }: { layout: BlurredCopyLayout; source: MediaSource; crop?: Crop | null }) {
  const surface = useRef<HTMLCanvasElement | null>(null);
  const latestSource = useRef(source);
  latestSource.current = source;
  const { width, height, marginX, marginY } = layout.surface;
  const cropKey = crop ? `${crop.x},${crop.y},${crop.width},${crop.height}` : "";
  useEffect(() => {
    let raf = 0;
    let drawn = "";
    const paint = () => {
      const canvas = surface.current;
      const el = latestSource.current();
      const ctx = canvas?.getContext("2d");
      if (ctx && el) {
        const size = pictureSize(el);
        const key = `${size.at}|${size.width}x${size.height}`;
        if (size.ready && size.width > 0 && size.height > 0 && key !== drawn) {
          ctx.imageSmoothingQuality = "medium";
          drawBlurSurface(ctx, el, size.width, size.height, crop, { width, height, marginX, marginY });
          drawn = key;
        }
      }
      raf = requestAnimationFrame(paint);
    };
    raf = requestAnimationFrame(paint);
    return () => cancelAnimationFrame(raf);
  }, [width, height, marginX, marginY, cropKey]); // the crop is read through its key
  return (
    <div style={layout.viewportStyle} data-testid="pm-blurred-copy">
      <canvas ref={surface} width={width + 2 * marginX} height={height + 2 * marginY} style={layout.surfaceStyle} />
    </div>
  );
}
