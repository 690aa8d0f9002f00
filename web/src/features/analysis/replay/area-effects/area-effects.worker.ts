// The "replay-area-effects" worker: draws smoke and fire areas on a canvas handed over by the
// page, coalescing bursts of messages into one draw per animation frame.
import { AreaEffectsRenderer, type EffectLayer } from "./area-effects-renderer";
import type { MapTransform } from "../lib/map-geometry";

const renderer = new AreaEffectsRenderer();
const state = {
  canvas: null as OffscreenCanvas | null,
  ctx: null as OffscreenCanvasRenderingContext2D | null,
  width: 1,
  height: 1,
  dpr: 1,
  layers: [] as EffectLayer[],
  transform: null as MapTransform | null,
  mapLayer: "upper",
  tickRate: 64,
  currentTick: 0,
};
let pending = false;
const scope = self as unknown as { requestAnimationFrame?: (cb: () => void) => number; onmessage: ((e: MessageEvent) => void) | null };

function draw() {
  pending = false;
  const { canvas, ctx } = state;
  if (!canvas || !ctx) return;
  canvas.width = Math.max(1, Math.floor(state.width * state.dpr));
  canvas.height = Math.max(1, Math.floor(state.height * state.dpr));
  ctx.setTransform(state.dpr, 0, 0, state.dpr, 0, 0);
  ctx.clearRect(0, 0, state.width, state.height);
  renderer.render(ctx, { layers: state.layers, transform: state.transform, mapLayer: state.mapLayer, tickRate: state.tickRate, currentTick: state.currentTick, width: state.width, height: state.height });
}

function schedule() {
  if (pending) return;
  pending = true;
  if (typeof scope.requestAnimationFrame === "function") scope.requestAnimationFrame(draw);
  else setTimeout(draw, 16);
}

scope.onmessage = (e: MessageEvent) => {
  const m = e.data as Record<string, unknown> | null;
  switch (m?.type) {
    case "init":
      state.canvas = m.canvas as OffscreenCanvas;
      state.ctx = state.canvas.getContext("2d");
      state.width = Math.max(1, Number(m.width) || 1);
      state.height = Math.max(1, Number(m.height) || 1);
      state.dpr = Math.max(1, Number(m.dpr) || 1);
      break;
    case "resize":
      state.width = Math.max(1, Number(m.width) || 1);
      state.height = Math.max(1, Number(m.height) || 1);
      state.dpr = Math.max(1, Number(m.dpr) || 1);
      renderer.clearGeometryCache();
      break;
    case "configure":
      state.layers = Array.isArray(m.layers) ? (m.layers as EffectLayer[]) : [];
      state.transform = (m.transform as MapTransform) ?? null;
      state.mapLayer = typeof m.mapLayer === "string" ? m.mapLayer : "upper";
      state.tickRate = Math.max(1, Number(m.tickRate) || 64);
      break;
    case "tick":
      state.currentTick = Number(m.currentTick) || 0;
      break;
    case "utility-mask":
      renderer.setUtilityMask((m.bitmap as ImageBitmap) ?? null);
      break;
    case "clear-geometry-cache":
      renderer.clearGeometryCache();
      break;
    default:
      return;
  }
  schedule();
};
