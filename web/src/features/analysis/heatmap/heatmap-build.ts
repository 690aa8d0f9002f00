// Full-match density grids of one player: movement, combat, kills and deaths, per side and
// floor, accumulated from the round replays and finished with smoothing and a percentile scale.
import { radarProject, type MapTransform } from "../replay/lib/map-geometry";
import { nearestFrame } from "../replay/lib/map-overlays";
import { isFiniteNumber } from "../../../lib/numbers";

export const GRID = 48;
export type Mode = "movement" | "combat" | "kills" | "deaths";
export const MODES: Mode[] = ["movement", "combat", "kills", "deaths"];

export interface DensityGrid {
  size: number;
  values: Float32Array;
  sampleCount: number;
  eventCount: number;
  scale?: number;
}
export type ModeSet = Record<Mode, DensityGrid>;
export interface FloorSet {
  upper: ModeSet;
  lower: ModeSet | null;
}
export interface PlayerHeat extends FloorSet {
  name: string;
  sides: { CT: FloorSet; T: FloorSet };
}
export interface HeatmapResult extends FloorSet {
  players: Record<string, PlayerHeat>;
  roundCount: number;
  mergedFrom?: number;
}

export interface RoundBundle {
  round: { team_a_side?: string; team_b_side?: string; events?: Record<string, unknown>[] };
  frames: readonly { tick: number; players: readonly { name?: string; team?: string; team_num?: unknown; x: number; y: number; z: number; is_alive?: boolean }[] }[];
  fps: number;
}

const newGrid = (): DensityGrid => ({ size: GRID, values: new Float32Array(GRID * GRID), sampleCount: 0, eventCount: 0 });
const newModes = (): ModeSet => ({ movement: newGrid(), combat: newGrid(), kills: newGrid(), deaths: newGrid() });
const newFloors = (floors: boolean): FloorSet => ({ upper: newModes(), lower: floors ? newModes() : null });
const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

export function addSample(grid: DensityGrid, point: { x: number; y: number }, weight: number, transform: MapTransform): boolean {
  const p = radarProject(point, transform);
  if (!p || weight <= 0 || p.x < 0 || p.x > 100 || p.y < 0 || p.y > 100) return false;
  const gx = (p.x / 100) * (GRID - 1);
  const gy = (p.y / 100) * (GRID - 1);
  const i = Math.floor(gx);
  const j = Math.floor(gy);
  const fx = gx - i;
  const fy = gy - j;
  const put = (a: number, b: number, w: number) => {
    if (a < GRID && b < GRID && w > 0) grid.values[b * GRID + a] += w;
  };
  put(i, j, weight * (1 - fx) * (1 - fy));
  put(i + 1, j, weight * fx * (1 - fy));
  put(i, j + 1, weight * (1 - fx) * fy);
  put(i + 1, j + 1, weight * fx * fy);
  grid.sampleCount += 1;
  return true;
}

function floorsOf(z: unknown, threshold: number | null): ("upper" | "lower")[] {
  if (threshold === null) return ["upper"];
  if (!isFiniteNumber(z)) return ["upper", "lower"];
  return z <= threshold ? ["lower"] : ["upper"];
}

export function sideOf(p: { team?: unknown; team_num?: unknown } | undefined, name: string, round: RoundBundle["round"], teams: Map<string, "a" | "b">): "CT" | "T" | null {
  const raw = String(p?.team ?? p?.team_num ?? "").toUpperCase();
  if (["2", "T", "TERRORIST"].includes(raw)) return "T";
  if (["3", "CT", "COUNTERTERRORIST"].includes(raw)) return "CT";
  const k = teams.get(lower(name));
  const side = k === "a" ? round.team_a_side : k === "b" ? round.team_b_side : undefined;
  return side === "CT" || side === "T" ? side : null;
}

export function buildHeatmap(bundles: RoundBundle[], transform: MapTransform | null, hasFloors: boolean, teams: Map<string, "a" | "b">, brush: number): HeatmapResult | null {
  if (!transform) return null;
  const threshold = hasFloors && isFiniteNumber(transform.lower_level_max_units) ? transform.lower_level_max_units : null;
  const floorsOn = threshold !== null;
  const result: HeatmapResult = { ...newFloors(floorsOn), players: {}, roundCount: bundles.length };
  const player = (name: string): PlayerHeat => {
    const k = lower(name);
    return (result.players[k] ??= { name, ...newFloors(floorsOn), sides: { CT: newFloors(floorsOn), T: newFloors(floorsOn) } });
  };
  const grids = (name: string, side: "CT" | "T" | null, floor: "upper" | "lower", mode: Mode): DensityGrid[] => {
    const out: DensityGrid[] = [];
    const pick = (set: FloorSet) => (floor === "lower" ? set.lower : set.upper)?.[mode];
    const a = pick(result);
    if (a) out.push(a);
    const p = player(name);
    const b = pick(p);
    if (b) out.push(b);
    if (side) {
      const c = pick(p.sides[side]);
      if (c) out.push(c);
    }
    return out;
  };
  for (const b of bundles) {
    const step = Math.max(1, Math.round(b.fps / 4));
    for (let f = 0; f < b.frames.length; f += step) {
      for (const pl of b.frames[f].players) {
        if (pl.is_alive === false || !pl.name) continue;
        const side = sideOf(pl, pl.name, b.round, teams);
        for (const floor of floorsOf(pl.z, threshold)) for (const g of grids(pl.name, side, floor, "movement")) addSample(g, pl, 1, transform);
      }
    }
    for (const e of b.round.events ?? []) {
      if (e.type !== "kill") continue;
      const frame = nearestFrame(b.frames, Number(e.tick ?? 0));
      const find = (name: unknown) => frame?.players.find((p) => lower(p.name) === lower(name));
      const actorP = find(e.actor);
      const victimP = find(e.target);
      const at = (prefix: "actor" | "target", fp: ReturnType<typeof find>) =>
        isFiniteNumber(e[`${prefix}_x`]) && isFiniteNumber(e[`${prefix}_y`])
          ? { x: e[`${prefix}_x`] as number, y: e[`${prefix}_y`] as number, z: isFiniteNumber(e[`${prefix}_z`]) ? (e[`${prefix}_z`] as number) : fp?.z }
          : fp
            ? { x: fp.x, y: fp.y, z: fp.z }
            : null;
      const a = at("actor", actorP);
      const v = at("target", victimP);
      const actor = String(e.actor ?? "").trim();
      const victim = String(e.target ?? "").trim();
      const aSide = actor ? sideOf(actorP, actor, b.round, teams) : null;
      // A kill as the analysis counts it: not of oneself, not of a teammate (by the roster).
      const teamKill = teams.has(lower(actor)) && teams.get(lower(actor)) === teams.get(lower(victim));
      const countsAsKill = lower(actor) !== lower(victim) && !teamKill;
      const vSide = victim ? sideOf(victimP, victim, b.round, teams) : null;
      for (const floor of floorsOn ? (["upper", "lower"] as const) : (["upper"] as const)) {
        const onFloor = (pt: { z?: number } | null) => pt !== null && floorsOf(pt.z, threshold).includes(floor);
        const aOn = a && onFloor(a) ? a : null;
        const vOn = v && onFloor(v) ? v : null;
        const combatGrids = new Set<DensityGrid>();
        if (actor) grids(actor, aSide, floor, "combat").forEach((g) => combatGrids.add(g));
        if (victim && lower(victim) !== lower(actor)) grids(victim, vSide, floor, "combat").forEach((g) => combatGrids.add(g));
        if (aOn || vOn) {
          for (const g of combatGrids) {
            if (aOn) addSample(g, aOn, 0.7, transform);
            if (vOn) addSample(g, vOn, 1.45, transform);
            if (aOn && vOn)
              ([
                [0.25, 0.3],
                [0.5, 0.5],
                [0.75, 0.3],
              ] as const).forEach(([f, w]) => addSample(g, { x: aOn.x + (vOn.x - aOn.x) * f, y: aOn.y + (vOn.y - aOn.y) * f }, w, transform));
            g.eventCount += 1;
          }
        }
        if (aOn && actor && countsAsKill) for (const g of grids(actor, aSide, floor, "kills")) if (addSample(g, aOn, 1, transform)) g.eventCount += 1;
        if (vOn && victim) for (const g of grids(victim, vSide, floor, "deaths")) if (addSample(g, vOn, 1, transform)) g.eventCount += 1;
      }
    }
  }
  const finishAll = (set: FloorSet) => {
    for (const floor of [set.upper, set.lower]) if (floor) for (const m of MODES) finishGrid(floor[m], brush);
  };
  finishAll(result);
  for (const p of Object.values(result.players)) {
    finishAll(p);
    finishAll(p.sides.CT);
    finishAll(p.sides.T);
  }
  return result;
}

function smoothPass(v: Float32Array, n: number) {
  const tmp = new Float32Array(v.length);
  const at = (i: number, j: number) => v[Math.min(n - 1, Math.max(0, j)) * n + Math.min(n - 1, Math.max(0, i))];
  for (let j = 0; j < n; j++) for (let i = 0; i < n; i++) tmp[j * n + i] = (at(i - 1, j) + 2 * at(i, j) + at(i + 1, j)) / 4;
  const tat = (i: number, j: number) => tmp[Math.min(n - 1, Math.max(0, j)) * n + Math.min(n - 1, Math.max(0, i))];
  for (let j = 0; j < n; j++) for (let i = 0; i < n; i++) v[j * n + i] = (tat(i, j - 1) + 2 * tat(i, j) + tat(i, j + 1)) / 4;
}

export function finishGrid(g: DensityGrid, brush: number, smooth = true): DensityGrid {
  if (smooth) for (let k = 0; k < brush; k++) smoothPass(g.values, g.size);
  const positive = [...g.values].filter((v) => v > 0).sort((a, b) => a - b);
  const scale = positive.length ? positive[Math.max(0, Math.ceil(0.98 * positive.length) - 1)] || positive[positive.length - 1] : 1;
  for (let i = 0; i < g.values.length; i++) g.values[i] = Math.pow(Math.min(1, g.values[i] / scale), 0.72);
  g.scale = scale;
  return g;
}

export function mergeHeatmaps(results: HeatmapResult[]): HeatmapResult | null {
  if (!results.length) return null;
  if (results.length === 1) return results[0];
  const hasLower = results.some((r) => r.lower !== null);
  const mergeGrids = (list: (DensityGrid | undefined)[]): DensityGrid => {
    const g = newGrid();
    for (const src of list) {
      if (!src || src.size !== GRID) continue;
      const s = src.scale ?? 1;
      for (let i = 0; i < g.values.length; i++) g.values[i] += src.values[i] * s;
      g.sampleCount += src.sampleCount;
      g.eventCount += src.eventCount;
    }
    return finishGrid(g, 0, false);
  };
  const mergeSets = (sets: (FloorSet | undefined)[]): FloorSet => {
    const modes = (floor: "upper" | "lower") => Object.fromEntries(MODES.map((m) => [m, mergeGrids(sets.map((s) => s?.[floor]?.[m]))])) as ModeSet;
    return { upper: modes("upper"), lower: hasLower ? modes("lower") : null };
  };
  const names = new Set(results.flatMap((r) => Object.keys(r.players)));
  const players: Record<string, PlayerHeat> = {};
  for (const k of names) {
    const list = results.map((r) => r.players[k]);
    players[k] = {
      name: list.find((p) => p?.name)?.name ?? k,
      ...mergeSets(list),
      sides: { CT: mergeSets(list.map((p) => p?.sides.CT)), T: mergeSets(list.map((p) => p?.sides.T)) },
    };
  }
  return { ...mergeSets(results), players, roundCount: results.reduce((n, r) => n + r.roundCount, 0), mergedFrom: results.length };
}

const STOPS: [number, number, number, number, number][] = [
  [0, 24, 74, 160, 0],
  [0.08, 37, 99, 235, 18],
  [0.28, 34, 211, 238, 105],
  [0.5, 250, 204, 21, 155],
  [0.72, 249, 115, 22, 195],
  [1, 225, 29, 72, 225],
];

export function heatColor(v: number): [number, number, number, number] {
  const x = Math.min(1, Math.max(0, v));
  for (let i = 1; i < STOPS.length; i++) {
    if (x <= STOPS[i][0]) {
      const a = STOPS[i - 1];
      const b = STOPS[i];
      const f = (x - a[0]) / (b[0] - a[0]);
      return [0, 1, 2, 3].map((k) => Math.round(a[k + 1] + (b[k + 1] - a[k + 1]) * f)) as [number, number, number, number];
    }
  }
  return [225, 29, 72, 225];
}

export function heatPixels(g: DensityGrid, n: number): Uint8ClampedArray {
  const out = new Uint8ClampedArray(n * n * 4);
  const at = (i: number, j: number) => g.values[Math.min(g.size - 1, j) * g.size + Math.min(g.size - 1, i)];
  for (let py = 0; py < n; py++)
    for (let px = 0; px < n; px++) {
      const gx = (px / (n - 1)) * (g.size - 1);
      const gy = (py / (n - 1)) * (g.size - 1);
      const i = Math.floor(gx);
      const j = Math.floor(gy);
      const fx = gx - i;
      const fy = gy - j;
      const v = (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) + (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
      out.set(heatColor(v), (py * n + px) * 4);
    }
  return out;
}
