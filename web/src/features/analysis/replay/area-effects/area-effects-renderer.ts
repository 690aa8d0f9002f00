// Draws smoke clouds (soft and core contours with drifting particles) and fires (flickering
// flame sprites) from voxel or cell samples, clipped by the map's utility mask. Runs in the
// area-effects worker, or on the page's thread when workers are not available.
import type { EffectSample } from "../../../../lib/api/replay";
import { onMapFloor, radarLength, radarProject, type MapTransform } from "../lib/map-geometry";
import { blur, dilate, fnv1a, marchingSquares, mix01, particleOffset, rasterize, upsample, type Cell } from "./scalar-grid";
import { clamp } from "../../../../lib/numbers";

export type { EffectSample } from "../../../../lib/api/replay";

export interface EffectLayer {
  id: string;
  type: "smoke" | "inferno" | string;
  side: string;
  cellSize: number;
  activeSample: EffectSample;
  nextSample?: EffectSample | null;
  detonation?: unknown;
}

export interface RenderOptions {
  layers: EffectLayer[];
  transform: MapTransform | null;
  mapLayer?: string;
  tickRate: number;
  currentTick: number;
  width: number;
  height: number;
}

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;
type Canvasish = HTMLCanvasElement | OffscreenCanvas;
type P = [number, number];

interface ProjectedCell {
  x: number;
  y: number;
  intensity: number;
  seed: number;
}

interface SmokeGeometry {
  soft: P[][];
  core: P[][];
  softPath: Path2D | null;
  corePath: Path2D | null;
  cells: ProjectedCell[];
  density: number;
  bases: ProjectedCell[];
  radius: number;
}

const RGB = (r: number, g: number, b: number) => [r, g, b] as const;
export const PALETTE = {
  T: { soft: RGB(180, 164, 126), core: RGB(226, 211, 174), fire: [RGB(255, 247, 214), RGB(251, 191, 36), RGB(249, 115, 22), RGB(153, 27, 27)] },
  CT: { soft: RGB(112, 151, 174), core: RGB(186, 216, 232), fire: [RGB(239, 246, 255), RGB(125, 211, 252), RGB(56, 189, 248), RGB(30, 64, 175)] },
  other: { soft: RGB(148, 163, 184), core: RGB(203, 213, 225), fire: [RGB(254, 243, 199), RGB(251, 146, 60), RGB(249, 115, 22), RGB(194, 65, 12)] },
};
const paletteOf = (side: string) => (side === "T" ? PALETTE.T : side === "CT" ? PALETTE.CT : PALETTE.other);
const rgba = (c: readonly number[], a: number) => `rgba(${c[0]},${c[1]},${c[2]},${a})`;
const CACHE_LIMIT = 256;

function makeCanvas(w: number, h: number): Canvasish | null {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(w, h);
  if (typeof document !== "undefined") return Object.assign(document.createElement("canvas"), { width: w, height: h });
  return null;
}

function limitedSet<K, V>(map: Map<K, V>, key: K, value: V) {
  map.set(key, value);
  while (map.size > CACHE_LIMIT) map.delete(map.keys().next().value as K);
}

export class AreaEffectsRenderer {
  private smokeCache = new Map<string, SmokeGeometry>();
  private projectedCache = new Map<string, ProjectedCell[]>();
  private sprites = new Map<string, Canvasish | null>();
  private scratch: Canvasish | null = null;
  private mask: CanvasImageSource | ImageData | null = null;
  private processedMask: { key: string; canvas: Canvasish } | null = null;
  private stats = { smokeGeometryBuilds: 0, projectedGeometryBuilds: 0, utilityMaskBuilds: 0 };

  getStats() {
    return { ...this.stats };
  }

  clearGeometryCache() {
    this.smokeCache.clear();
    this.projectedCache.clear();
  }

  setUtilityMask(image: CanvasImageSource | ImageData | null) {
    const prev = this.mask as { close?: () => void } | null;
    if (prev && prev !== image && typeof prev.close === "function") prev.close();
    this.mask = image;
    this.processedMask = null;
  }

  render(ctx: Ctx | null, o: RenderOptions) {
    if (!ctx || !o.transform || !o.layers.length) return;
    const canDrawImages = typeof ctx.drawImage === "function";
    if (canDrawImages) {
      if (!this.scratch) this.scratch = makeCanvas(o.width, o.height);
      const scratch = this.scratch;
      const sctx = scratch?.getContext("2d") as Ctx | null;
      if (scratch && sctx) {
        if (scratch.width !== o.width || scratch.height !== o.height) {
          scratch.width = Math.max(1, o.width);
          scratch.height = Math.max(1, o.height);
        } else sctx.clearRect(0, 0, scratch.width, scratch.height);
        this.drawLayers(sctx, o);
        const mask = this.maskFor(o.width, o.height);
        if (mask) {
          sctx.globalCompositeOperation = "destination-in";
          sctx.drawImage(mask as CanvasImageSource, 0, 0, o.width, o.height);
          sctx.globalCompositeOperation = "source-over";
        }
        ctx.drawImage(scratch as CanvasImageSource, 0, 0, o.width, o.height);
        return;
      }
    }
    this.drawLayers(ctx, o);
  }

  private drawLayers(ctx: Ctx, o: RenderOptions) {
    for (const layer of o.layers) {
      if (layer.type === "smoke") {
        const active = this.smokeGeometry(layer, layer.activeSample, o);
        const next = layer.nextSample && layer.nextSample.cells?.length ? layer.nextSample : null;
        if (next) {
          const span = next.tick - layer.activeSample.tick;
          const f = span === 0 ? 0 : clamp((o.currentTick - layer.activeSample.tick) / span, 0, 1);
          this.drawSmoke(ctx, active, 1 - f, layer, o);
          this.drawSmoke(ctx, this.smokeGeometry(layer, next, o), f, layer, o);
        } else this.drawSmoke(ctx, active, 1, layer, o);
      } else if (layer.type === "inferno") {
        this.drawFire(ctx, this.projectedCells(layer, layer.activeSample, o), layer, o);
      }
    }
  }

  private transformKey(o: RenderOptions) {
    const t = o.transform ?? {};
    return [o.mapLayer ?? "", o.width, o.height, t.scale, t.pos_x, t.pos_y, t.rotate, t.lower_level_max_units].join(",");
  }

  private floorCells(sample: EffectSample, o: RenderOptions): Cell[] {
    return (Array.isArray(sample.cells) ? sample.cells : []).filter(
      (c) => Array.isArray(c) && c.length >= 3 && (o.mapLayer ? onMapFloor({ z: c[2] }, o.transform, o.mapLayer) : true),
    );
  }

  private toCanvas(x: number, y: number, o: RenderOptions): P | null {
    const p = radarProject({ x, y }, o.transform);
    return p ? [(p.x * o.width) / 100, (p.y * o.height) / 100] : null;
  }

  private projectedCells(layer: EffectLayer, sample: EffectSample, o: RenderOptions): ProjectedCell[] {
    const key = `${layer.id}|${sample.tick}|${layer.cellSize}|${this.transformKey(o)}`;
    const hit = this.projectedCache.get(key);
    if (hit) return hit;
    this.stats.projectedGeometryBuilds += 1;
    const out: ProjectedCell[] = [];
    for (const c of this.floorCells(sample, o)) {
      const p = this.toCanvas(c[0], c[1], o);
      if (p) out.push({ x: p[0], y: p[1], intensity: Number(c[3]), seed: c[0] * 0.017 + c[1] * 0.013 });
    }
    limitedSet(this.projectedCache, key, out);
    return out;
  }

  smokeGeometry(layer: EffectLayer, sample: EffectSample, o: RenderOptions): SmokeGeometry {
    const size = Number(sample.cell_size) || Number(layer.cellSize) || 20;
    const key = `${layer.id}|${sample.tick}|${size}|${this.transformKey(o)}`;
    const hit = this.smokeCache.get(key);
    if (hit) return hit;
    this.stats.smokeGeometryBuilds += 1;
    const cells = this.floorCells(sample, o);
    const grid = rasterize(cells, size);
    const project = (rings: P[][]) =>
      rings
        .map((ring) => ring.map(([x, y]) => this.toCanvas(x, y, o)).filter((p): p is P => p !== null))
        .filter((ring) => ring.length >= 3);
    let soft: P[][] = [];
    let core: P[][] = [];
    if (grid) {
      const once = dilate(grid);
      soft = project(marchingSquares(blur(upsample(dilate(once), 2)), 0.15 * 0.7));
      core = project(marchingSquares(blur(upsample(once, 2)), 0.15));
    }
    const toPath = (rings: P[][]) => {
      if (typeof Path2D === "undefined" || !rings.length) return null;
      const path = new Path2D();
      for (const ring of rings) {
        path.moveTo(ring[0][0], ring[0][1]);
        for (const p of ring.slice(1)) path.lineTo(p[0], p[1]);
        path.closePath();
      }
      return path;
    };
    const projected: ProjectedCell[] = [];
    for (const c of cells) {
      const p = this.toCanvas(c[0], c[1], o);
      if (p) projected.push({ x: p[0], y: p[1], intensity: Number(c[3]), seed: c[0] * 0.017 + c[1] * 0.013 });
    }
    const finite = projected.map((c) => c.intensity).filter(Number.isFinite);
    const density = finite.length ? finite.reduce((a, b) => a + b, 0) / finite.length : 0.85;
    const count = clamp(Math.round(Math.sqrt(projected.length) * 4), 48, 128);
    const seed = fnv1a(`${layer.id}:${sample.tick}`);
    const bases = projected.length
      ? Array.from({ length: count }, (_, i) => projected[Math.min(projected.length - 1, Math.floor(mix01(particleOffset(seed, i)) * projected.length))])
      : [];
    const radius = Math.max(2, (radarLength(size * 1.2, o.transform) / 100) * Math.min(o.width, o.height));
    const geometry = { soft, core, softPath: toPath(soft), corePath: toPath(core), cells: projected, density, bases, radius };
    limitedSet(this.smokeCache, key, geometry);
    return geometry;
  }

  private sprite(kind: "smoke" | "fire", side: string): Canvasish | null {
    const key = `${kind}:${side}`;
    if (this.sprites.has(key)) return this.sprites.get(key)!;
    const c = makeCanvas(48, 48);
    const g = c?.getContext("2d") as Ctx | null;
    if (!c || !g || typeof g.createRadialGradient !== "function") {
      this.sprites.set(key, null);
      return null;
    }
    const pal = paletteOf(side);
    const grad = g.createRadialGradient(24, 24, 1, 24, 24, 23);
    if (kind === "smoke") {
      grad.addColorStop(0, rgba(pal.core, 0.28));
      grad.addColorStop(0.45, rgba(pal.soft, 0.16));
      grad.addColorStop(1, rgba(pal.soft, 0));
    } else {
      grad.addColorStop(0, rgba(pal.fire[0], 0.98));
      grad.addColorStop(0.28, rgba(pal.fire[1], 0.9));
      grad.addColorStop(0.62, rgba(pal.fire[2], 0.64));
      grad.addColorStop(1, rgba(pal.fire[3], 0));
    }
    g.fillStyle = grad;
    g.fillRect(0, 0, 48, 48);
    this.sprites.set(key, c);
    return c;
  }

  private fillRings(ctx: Ctx, rings: P[][], path: Path2D | null) {
    if (path) return ctx.fill(path);
    ctx.beginPath();
    for (const ring of rings) {
      ctx.moveTo(ring[0][0], ring[0][1]);
      for (const p of ring.slice(1)) ctx.lineTo(p[0], p[1]);
      ctx.closePath();
    }
    ctx.fill();
  }

  private drawSmoke(ctx: Ctx, g: SmokeGeometry, alpha: number, layer: EffectLayer, o: RenderOptions) {
    if (alpha <= 0) return;
    const pal = paletteOf(layer.side);
    const p = clamp(alpha, 0, 1) * g.density;
    ctx.save();
    ctx.fillStyle = rgba(pal.soft, clamp((0.14 + 0.14 * g.density) * alpha, 0, 0.32));
    if (g.soft.length) this.fillRings(ctx, g.soft, g.softPath);
    ctx.fillStyle = rgba(pal.core, clamp((0.42 + 0.22 * g.density) * alpha, 0, 0.72));
    if (g.core.length) this.fillRings(ctx, g.core, g.corePath);
    const sprite = typeof ctx.drawImage === "function" ? this.sprite("smoke", layer.side) : null;
    if (p > 0 && sprite && g.bases.length && g.core.length && typeof ctx.clip === "function") {
      if (g.corePath) ctx.clip(g.corePath);
      else {
        ctx.beginPath();
        for (const ring of g.core) {
          ctx.moveTo(ring[0][0], ring[0][1]);
          for (const q of ring.slice(1)) ctx.lineTo(q[0], q[1]);
          ctx.closePath();
        }
        ctx.clip();
      }
      ctx.globalCompositeOperation = "screen";
      const seed = fnv1a(`${layer.id}:${layer.activeSample.tick}`);
      const u = o.currentTick / Math.max(1, o.tickRate);
      const R = g.radius;
      g.bases.forEach((b, i) => {
        const off = particleOffset(seed, i);
        const q1 = mix01(off);
        const q2 = mix01((off ^ 0xa511e9b3) >>> 0);
        const phi = mix01((off ^ 0x63d83595) >>> 0) * 2 * Math.PI;
        const d = 0.035 * b.x + 4.2 * q1;
        const e = 0.035 * b.y + 4.2 * q2;
        const P = d + 0.42 * u + phi;
        const M = e - 0.31 * u + 0.73 * phi;
        const H = 1.91 * d - 0.68 * u + 1.37 * phi;
        const G = 1.67 * e + 0.55 * u - 0.41 * phi;
        const fx = Math.sin(P) * Math.cos(M) + 0.42 * Math.sin(H) * Math.cos(G);
        const fy = -(Math.cos(P) * Math.sin(M) + 0.48 * Math.cos(H) * Math.sin(G));
        const angle = u * (0.18 + 0.12 * q1) + phi;
        const dist = R * (0.38 + 0.48 * q2);
        const px = b.x + Math.cos(angle) * dist + 0.42 * R * fx;
        const py = b.y + Math.sin(angle) * dist + 0.42 * R * fy;
        const size = R * (0.55 + 0.42 * mix01((off ^ 0xe91aaa35) >>> 0)) * (0.94 + 0.06 * Math.sin(1.7 * u + phi));
        const half = Math.max(1, size);
        ctx.globalAlpha = p * (0.34 + 0.28 * mix01((off ^ 0x94d049bb) >>> 0));
        ctx.drawImage(sprite as CanvasImageSource, px - half, py - half, 2 * half, 2 * half);
      });
    }
    ctx.restore();
  }

  private drawFire(ctx: Ctx, cells: ProjectedCell[], layer: EffectLayer, o: RenderOptions) {
    if (!cells.length) return;
    const pal = paletteOf(layer.side);
    const half = layer.cellSize > 0 ? layer.cellSize / 2 : 18;
    const S = Math.max(5.5, 2.25 * Math.max(1, (radarLength(half, o.transform) / 100) * Math.min(o.width, o.height)));
    const T = o.currentTick;
    ctx.save();
    ctx.fillStyle = rgba(pal.fire[2], 0.28);
    ctx.beginPath();
    for (const c of cells) {
      ctx.moveTo(c.x + 1.28 * S, c.y);
      ctx.arc(c.x, c.y, 1.28 * S, 0, 2 * Math.PI);
    }
    ctx.fill();
    const sprite = typeof ctx.drawImage === "function" ? this.sprite("fire", layer.side) : null;
    for (const c of cells) {
      const sigma = Number.isFinite(c.seed) ? c.seed : 0.071 * c.x + 0.053 * c.y;
      const r = Number.isFinite(c.intensity) ? clamp(c.intensity, 0.45, 1) : 0.95;
      const a = 0.09 * T + sigma;
      const b = 0.17 * T + 1.73 * sigma;
      const pulse = 0.92 + 0.08 * Math.sin(a);
      const cc = 0.43 * b + sigma;
      const l = 0.5 + 0.5 * Math.sin(1.37 * sigma + 0.4);
      const jx = 0.08 * S * Math.cos(cc);
      const jy = 0.08 * S * Math.sin(cc);
      const outer = S * (1.12 + 0.08 * Math.sin(0.71 * a));
      const middle = S * (0.92 + 0.04 * Math.sin(0.83 * a));
      const core = S * (0.28 + 0.04 * Math.cos(b));
      const sx = 0.62 * S * Math.cos(1.31 * cc);
      const sy = 0.62 * S * Math.sin(1.31 * cc);
      const spark = Math.max(0.8, S * (0.08 + 0.05 * l));
      if (sprite) {
        const stamp = (x: number, y: number, radius: number, alpha: number) => {
          ctx.globalAlpha = clamp(alpha, 0, 1);
          ctx.drawImage(sprite as CanvasImageSource, x - radius, y - radius, 2 * radius, 2 * radius);
        };
        stamp(c.x + jx, c.y + jy, outer, (0.66 + 0.28 * r) * pulse);
        stamp(c.x, c.y, 1.08 * middle, (0.3 + 0.25 * r) * pulse);
        stamp(c.x + sx, c.y + sy, 1.35 * spark, 0.44 + 0.28 * pulse);
      } else {
        const circle = (x: number, y: number, radius: number, colour: readonly number[], alpha: number) => {
          ctx.fillStyle = rgba(colour, clamp(alpha, 0, 1));
          ctx.beginPath();
          ctx.arc(x, y, radius, 0, 2 * Math.PI);
          ctx.fill();
        };
        circle(c.x + jx, c.y + jy, outer, pal.fire[3], 0.34 + 0.2 * r);
        circle(c.x, c.y, middle, pal.fire[2], (0.48 + 0.25 * r) * pulse);
        circle(c.x - 0.2 * jx, c.y - 0.2 * jy, core, pal.fire[1], 0.68 + 0.2 * r);
        circle(c.x + sx, c.y + sy, spark, pal.fire[0], 0.44 + 0.28 * pulse);
      }
    }
    ctx.restore();
  }

  private maskFor(width: number, height: number): Canvasish | null {
    if (!this.mask) return null;
    const key = `${width}x${height}`;
    if (this.processedMask?.key === key) return this.processedMask.canvas;
    const canvas = makeCanvas(width, height);
    const g = canvas?.getContext("2d", { willReadFrequently: true }) as Ctx | null;
    if (!canvas || !g) return null;
    this.stats.utilityMaskBuilds += 1;
    let pixels: ImageData | null = null;
    const src = this.mask;
    if (typeof ImageData !== "undefined" && src instanceof ImageData) {
      pixels = g.createImageData(width, height);
      for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++) {
          const sx = Math.min(src.width - 1, Math.floor((x * src.width) / width));
          const sy = Math.min(src.height - 1, Math.floor((y * src.height) / height));
          const si = (sy * src.width + sx) * 4;
          const di = (y * width + x) * 4;
          pixels.data.set([255, 255, 255, Math.round((src.data[si] + src.data[si + 1] + src.data[si + 2]) / 3)], di);
        }
    } else {
      g.drawImage(src as CanvasImageSource, 0, 0, width, height);
      try {
        pixels = g.getImageData(0, 0, width, height);
        const d = pixels.data;
        for (let i = 0; i < d.length; i += 4) {
          const a = Math.round((d[i] + d[i + 1] + d[i + 2]) / 3);
          d[i] = d[i + 1] = d[i + 2] = 255;
          d[i + 3] = a;
        }
      } catch {
        pixels = null; // reading back refused: the scaled image is used as it stands
      }
    }
    if (pixels) g.putImageData(pixels, 0, 0);
    this.processedMask = { key, canvas };
    return canvas;
  }
}
