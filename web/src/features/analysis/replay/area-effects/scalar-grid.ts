import type { EffectCell as Cell } from "../../../../lib/api/replay";
// Scalar grids for contouring smoke clouds: rasterise cells, dilate, upsample, blur, and
// marching squares with ring assembly.
export interface ScalarGrid {
  originX: number;
  originY: number;
  width: number;
  height: number;
  cellSize: number;
  data: Float32Array;
}

export type { EffectCell as Cell } from "../../../../lib/api/replay";

export function cellAt(g: ScalarGrid, i: number, j: number): number {
  return i < 0 || j < 0 || i >= g.width || j >= g.height ? 0 : g.data[j * g.width + i];
}

// The first cell is the origin; each grid cell keeps the largest intensity falling into it.
export function rasterize(cells: Cell[], size: number): ScalarGrid | null {
  if (!cells.length) return null;
  const [x0, y0] = cells[0];
  const coords = cells.map((c) => [Math.round((c[0] - x0) / size), Math.round((c[1] - y0) / size)]);
  const minX = Math.min(...coords.map((c) => c[0]));
  const minY = Math.min(...coords.map((c) => c[1]));
  const width = Math.max(...coords.map((c) => c[0])) - minX + 1;
  const height = Math.max(...coords.map((c) => c[1])) - minY + 1;
  const data = new Float32Array(width * height);
  cells.forEach((c, k) => {
    const v = typeof c[3] === "number" && Number.isFinite(c[3]) ? c[3] : 0;
    const idx = (coords[k][1] - minY) * width + (coords[k][0] - minX);
    if (v > data[idx]) data[idx] = v;
  });
  return { originX: x0 + minX * size - size / 2, originY: y0 + minY * size - size / 2, width, height, cellSize: size, data };
}

// Grows by one cell on every side; each cell takes the maximum of itself and its 4 neighbours.
export function dilate(g: ScalarGrid): ScalarGrid {
  const width = g.width + 2;
  const height = g.height + 2;
  const data = new Float32Array(width * height);
  for (let j = 0; j < height; j++)
    for (let i = 0; i < width; i++) {
      const si = i - 1;
      const sj = j - 1;
      data[j * width + i] = Math.max(cellAt(g, si, sj), cellAt(g, si - 1, sj), cellAt(g, si + 1, sj), cellAt(g, si, sj - 1), cellAt(g, si, sj + 1));
    }
  return { originX: g.originX - g.cellSize, originY: g.originY - g.cellSize, width, height, cellSize: g.cellSize, data };
}

export function upsample(g: ScalarGrid, f: number): ScalarGrid {
  const width = g.width * f;
  const height = g.height * f;
  const data = new Float32Array(width * height);
  const read = (i: number, j: number) => g.data[Math.min(g.height - 1, Math.max(0, j)) * g.width + Math.min(g.width - 1, Math.max(0, i))];
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const gx = x / f;
      const gy = y / f;
      const i = Math.floor(gx);
      const j = Math.floor(gy);
      const fx = gx - i;
      const fy = gy - j;
      const top = read(i, j) * (1 - fx) + read(i + 1, j) * fx;
      const bottom = read(i, j + 1) * (1 - fx) + read(i + 1, j + 1) * fx;
      data[y * width + x] = top * (1 - fy) + bottom * fy;
    }
  return { originX: g.originX, originY: g.originY, width, height, cellSize: g.cellSize / f, data };
}

const KERNEL = [1, 2, 1, 2, 4, 2, 1, 2, 1];
export function blur(g: ScalarGrid): ScalarGrid {
  const data = new Float32Array(g.width * g.height);
  for (let j = 0; j < g.height; j++)
    for (let i = 0; i < g.width; i++) {
      let sum = 0;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) sum += KERNEL[(dy + 1) * 3 + dx + 1] * cellAt(g, i + dx, j + dy);
      data[j * g.width + i] = sum / 16;
    }
  return { ...g, data };
}

const SEGMENTS: [number, number][][] = [
  [], [[3, 0]], [[0, 1]], [[3, 1]], [[1, 2]], [[3, 0], [1, 2]], [[0, 2]], [[3, 2]],
  [[2, 3]], [[0, 2]], [[0, 1], [2, 3]], [[1, 2]], [[1, 3]], [[0, 1]], [[0, 3]], [],
];

type P = [number, number];

// Contour rings in world coordinates at a threshold; squares start at (-1, -1) so rings close.
export function marchingSquares(g: ScalarGrid, t: number): P[][] {
  const centre = (i: number, j: number): P => [g.originX + (i + 0.5) * g.cellSize, g.originY + (j + 0.5) * g.cellSize];
  const segments: [P, P][] = [];
  for (let y = -1; y < g.height; y++)
    for (let x = -1; x < g.width; x++) {
      const corners: [number, number][] = [
        [x, y],
        [x + 1, y],
        [x + 1, y + 1],
        [x, y + 1],
      ];
      const v = corners.map(([i, j]) => cellAt(g, i, j));
      const kase = (v[0] >= t ? 1 : 0) + (v[1] >= t ? 2 : 0) + (v[2] >= t ? 4 : 0) + (v[3] >= t ? 8 : 0);
      const edgePoint = (edge: number): P => {
        const [a, b] = [
          [0, 1],
          [1, 2],
          [3, 2],
          [0, 3],
        ][edge];
        const pa = centre(...corners[a]);
        const pb = centre(...corners[b]);
        const f = v[b] === v[a] ? 0 : (t - v[a]) / (v[b] - v[a]);
        return [pa[0] + (pb[0] - pa[0]) * f, pa[1] + (pb[1] - pa[1]) * f];
      };
      for (const [e1, e2] of SEGMENTS[kase]) segments.push([edgePoint(e1), edgePoint(e2)]);
    }
  return assembleRings(segments);
}

const hashPoint = (p: P) => `${Math.round(p[0] / 0.0001)},${Math.round(p[1] / 0.0001)}`;

export function assembleRings(segments: [P, P][]): P[][] {
  const byPoint = new Map<string, number[]>();
  segments.forEach((s, k) => {
    for (const p of s) {
      const key = hashPoint(p);
      byPoint.set(key, [...(byPoint.get(key) ?? []), k]);
    }
  });
  const used = new Uint8Array(segments.length);
  const rings: P[][] = [];
  for (let k = 0; k < segments.length; k++) {
    if (used[k]) continue;
    used[k] = 1;
    const ring: P[] = [segments[k][0], segments[k][1]];
    const first = hashPoint(ring[0]);
    for (let step = 0; step < segments.length + 2; step++) {
      const last = ring[ring.length - 1];
      const lastKey = hashPoint(last);
      if (lastKey === first) break;
      const next = (byPoint.get(lastKey) ?? []).find((n) => !used[n]);
      if (next === undefined) break;
      used[next] = 1;
      const [a, b] = segments[next];
      const other = hashPoint(a) === lastKey ? b : a;
      if (hashPoint(other) === first) break;
      ring.push(other);
    }
    if (ring.length >= 3) rings.push(ring);
  }
  return rings;
}

// FNV-1a over the text, 32 bits.
export function fnv1a(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h >>> 0;
}

// A 32-bit integer mixer giving a value in 0 … 1.
export function mix01(input: number): number {
  let x = input >>> 0;
  x ^= x >>> 16;
  x = Math.imul(x, 0x7feb352d) >>> 0;
  x ^= x >>> 15;
  x = Math.imul(x, 0x846ca68b) >>> 0;
  x ^= x >>> 16;
  return (x >>> 0) / 4294967295;
}

export const particleOffset = (seed: number, i: number) => (seed + Math.imul(i + 1, 0x9e3779b1)) >>> 0;
