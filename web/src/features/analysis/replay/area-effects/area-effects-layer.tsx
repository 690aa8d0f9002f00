// The smoke and fire areas over the replay map: the page builds the layers for the current
// tick and hands them to the drawing worker (or draws them itself when it cannot).
import { useEffect, useMemo, useRef } from "react";
import { utilityMaskUrl } from "../../../../lib/api-urls";
import type { MapTransform } from "../lib/map-geometry";
import { AreaEffectsRenderer } from "./area-effects-renderer";
import { buildEffectLayers, layerSignature, type EffectTrack } from "./effect-layers";

interface Props {
  tracks: EffectTrack[];
  currentTick: number;
  hideTick: number;
  tickRate: number;
  transform: MapTransform | null;
  mapName: string;
  floor: string;
  enabled: boolean;
  capabilities: Record<string, unknown> | null;
}

const canUseWorker = () =>
  typeof Worker !== "undefined" && typeof OffscreenCanvas !== "undefined" && typeof HTMLCanvasElement !== "undefined" && "transferControlToOffscreen" in HTMLCanvasElement.prototype && typeof createImageBitmap === "function";

export function AreaEffectsLayer({ tracks, currentTick, hideTick, tickRate, transform, mapName, floor, enabled, capabilities }: Props) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const worker = useRef<Worker | null>(null);
  const fallback = useRef<AreaEffectsRenderer | null>(null);
  const size = useRef({ width: 1, height: 1, dpr: 1 });
  const latest = useRef({ layers: [] as ReturnType<typeof buildEffectLayers>, transform, floor, tickRate, currentTick });
  const rate = Math.max(1, tickRate || 64);
  const layers = useMemo(() => buildEffectLayers(tracks, currentTick, hideTick, capabilities, enabled), [tracks, currentTick, hideTick, capabilities, enabled]);
  const signature = layerSignature(layers);
  latest.current = { layers, transform, floor, tickRate: rate, currentTick };
  const active = enabled && tracks.length > 0;

  const drawHere = () => {
    const canvas = canvasRef.current;
    const r = fallback.current;
    if (!canvas || !r) return;
    const { width, height, dpr } = size.current;
    canvas.width = Math.max(1, Math.floor(width * dpr));
    canvas.height = Math.max(1, Math.floor(height * dpr));
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, width, height);
    const l = latest.current;
    r.render(ctx, { layers: l.layers, transform: l.transform, mapLayer: l.floor, tickRate: l.tickRate, currentTick: l.currentTick, width, height });
  };

  // Start the worker (or the page-side renderer) while the layer is shown.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!active || !canvas) return;
    const box = canvas.parentElement ?? canvas;
    const measure = () => {
      size.current = { width: Math.max(1, box.clientWidth), height: Math.max(1, box.clientHeight), dpr: Math.min(2, Math.max(1, window.devicePixelRatio || 1)) };
    };
    measure();
    if (canUseWorker()) {
      try {
        const w = new Worker(new URL("./area-effects.worker.ts", import.meta.url), { type: "module", name: "replay-area-effects" });
        const offscreen = canvas.transferControlToOffscreen();
        w.postMessage({ type: "init", canvas: offscreen, ...size.current }, [offscreen]);
        worker.current = w;
      } catch {
        worker.current = null;
      }
    }
    if (!worker.current) fallback.current = new AreaEffectsRenderer();
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(() => {
      measure();
      if (worker.current) worker.current.postMessage({ type: "resize", ...size.current });
      else {
        fallback.current?.clearGeometryCache();
        drawHere();
      }
    }) : null;
    observer?.observe(box);
    return () => {
      observer?.disconnect();
      worker.current?.terminate();
      worker.current = null;
      fallback.current = null;
    };
    // the canvas is transferred once per mount of the layer
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);

  useEffect(() => {
    worker.current?.postMessage({ type: "clear-geometry-cache" });
    fallback.current?.clearGeometryCache();
  }, [tracks]);
  useEffect(() => {
    const l = latest.current;
    worker.current?.postMessage({ type: "configure", layers: l.layers, transform: l.transform, mapLayer: l.floor, smokeDebugLayer: "off", tickRate: l.tickRate });
    // the layers are sent when their signature changes, not for every new list with the same
    // content; the values themselves are read from `latest`
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature, transform, floor, rate]);
  useEffect(() => {
    worker.current?.postMessage({ type: "tick", currentTick });
    if (fallback.current) drawHere();
    // drawHere reads everything it draws from `latest` and refs; it is a new function each render
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentTick, signature, transform, floor]);

  // The per-map mask that keeps effects inside the walls.
  useEffect(() => {
    if (!active) return;
    let cancelled = false;
    const img = new Image();
    img.crossOrigin = "anonymous";
    img.onload = async () => {
      if (cancelled) return;
      if (worker.current) {
        let bitmap: ImageBitmap | null = null;
        try {
          bitmap = await createImageBitmap(img);
        } catch {
          bitmap = null;
        }
        if (!cancelled) worker.current?.postMessage({ type: "utility-mask", bitmap }, bitmap ? [bitmap] : []);
      } else if (fallback.current) {
        fallback.current.setUtilityMask(img);
        drawHere();
      }
    };
    img.onerror = () => {
      if (cancelled) return;
      worker.current?.postMessage({ type: "utility-mask", bitmap: null });
      fallback.current?.setUtilityMask(null);
    };
    img.src = utilityMaskUrl(mapName, floor !== "upper" ? floor : undefined, transform?.revision);
    return () => {
      cancelled = true;
    };
    // as above: drawHere draws from refs, so the mask is asked for per map, floor, frame and showing
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, mapName, floor, transform?.revision]);

  if (!active) return null;
  return <canvas ref={canvasRef} className="area-effects-canvas" data-testid="area-effects" />;
}
