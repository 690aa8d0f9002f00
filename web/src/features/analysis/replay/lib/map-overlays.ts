// What the replay map draws at the playhead besides the players: grenades in flight and their
// effects, kill lines, shot tracers and movement trails.
import { isSmokeKind } from "./round-window";
import { onMapFloor, radarProjectClamped, type MapTransform, type Point } from "./map-geometry";
import type { ReplayEvent } from "./replay-types";
import { finiteNumber } from "../../../../lib/numbers";

export interface FramePlayer {
  name?: string;
  team?: string;
  x: number;
  y: number;
  z: number;
  yaw: number;
}
export interface Frame {
  tick: number;
  players: FramePlayer[];
}

const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

export function nearestFrame<T extends { tick: number }>(frames: readonly T[], tick: number): T | null {
  if (!frames.length) return null;
  let lo = 0;
  let hi = frames.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (frames[mid].tick < tick) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0 && Math.abs(frames[lo - 1].tick - tick) <= Math.abs(frames[lo].tick - tick)) return frames[lo - 1];
  return frames[lo];
}

export function playerInFrame(frames: readonly Frame[], tick: number, name: unknown): FramePlayer | null {
  const frame = nearestFrame(frames, tick);
  return frame?.players.find((p) => lower(p.name) === lower(name)) ?? null;
}

export type GrenadeClass = "smoke" | "fire" | "flash" | "other";
export function grenadeClass(kind: unknown): GrenadeClass {
  const k = typeof kind === "string" ? kind : "";
  if (isSmokeKind(k)) return "smoke";
  if (k.includes("燃烧") || /molotov|inferno|incendiary/i.test(k)) return "fire";
  if (k.includes("闪") || /flash/i.test(k)) return "flash";
  return "other";
}
export const GRENADE_SECONDS: Record<GrenadeClass, number> = { smoke: 18, fire: 7, flash: 0.85, other: 0.4 };

export interface VisibleGrenade extends ReplayEvent {
  throwTick: number;
  cls: GrenadeClass;
  path: { x: number; y: number; z?: number; tick: number }[];
  renderedPath: Point[][];
  phase: "flight" | "effect";
  position: Point | null;
  effectPosition: Point | null;
  duration: number;
  effectAge: number;
  showTrajectory: boolean;
  trajectoryInferred: boolean;
  opacity: number;
}

interface GrenadeContext {
  frames: readonly Frame[];
  tick: number;
  tickRate: number;
  hideTick: number;
  transform: MapTransform | null;
  floor: string;
}

function usableTrajectory(e: ReplayEvent, frames: readonly Frame[], rate: number, cls: GrenadeClass) {
  const raw = (Array.isArray(e.trajectory) ? e.trajectory : []) as { tick?: number; x?: number; y?: number; z?: number }[];
  const points = raw
    .filter((p) => finiteNumber(p?.tick) !== undefined && finiteNumber(p?.x) !== undefined && finiteNumber(p?.y) !== undefined)
    .map((p) => ({ x: p.x!, y: p.y!, z: finiteNumber(p.z) ?? playerInFrame(frames, p.tick!, e.actor)?.z, tick: p.tick! }))
    .sort((a, b) => a.tick - b.tick);
  const tick = finiteNumber(e.tick) ?? 0;
  if (points.length < 2) return null;
  const span = points.at(-1)!.tick - points[0].tick;
  if (span <= 0 || span > (cls === "smoke" ? 12 : 9) * rate || Math.abs(points.at(-1)!.tick - tick) > 2 * rate) return null;
  const ex = finiteNumber(e.x);
  const ey = finiteNumber(e.y);
  if (ex !== undefined && ey !== undefined && Math.hypot(points.at(-1)!.x - ex, points.at(-1)!.y - ey) > 256) return null;
  return points;
}

export function visibleGrenades(events: ReplayEvent[], c: GrenadeContext): VisibleGrenade[] {
  const out: VisibleGrenade[] = [];
  const rate = Math.max(1, c.tickRate);
  for (const e of events) {
    if (e.type !== "grenade") continue;
    const tick = finiteNumber(e.tick) ?? 0;
    const cls = grenadeClass(e.kind);
    const trajectory = usableTrajectory(e, c.frames, rate, cls);
    let throwTick = tick - (cls === "smoke" ? 2.25 : 1) * rate;
    if (trajectory) {
      const candidate = finiteNumber(e.throw_tick) ?? trajectory[0].tick;
      if (candidate > 0 && candidate < tick) throwTick = candidate;
    }
    throwTick = Math.max(0, throwTick);
    const duration = GRENADE_SECONDS[cls];
    let end = tick + duration * rate;
    if (c.hideTick > 0) end = Math.min(end, c.hideTick);
    if (c.tick < throwTick || c.tick > end) continue;
    let path = trajectory ?? [];
    let inferred = false;
    if (!trajectory && finiteNumber(e.x) !== undefined && finiteNumber(e.y) !== undefined) {
      const thrower = playerInFrame(c.frames, throwTick, e.actor);
      if (thrower) {
        path = [
          { x: thrower.x, y: thrower.y, z: thrower.z, tick: throwTick },
          { x: e.x!, y: e.y!, z: finiteNumber(e.z), tick },
        ];
        inferred = true;
      }
    }
    const C = Math.min(c.tick, tick);
    const drawn: { x: number; y: number; z?: number }[] = path.filter((p) => p.tick < C);
    let head: { x: number; y: number; z?: number } | null = null;
    if (path.length) {
      const i = path.findIndex((p) => p.tick >= C);
      if (i === -1) head = path.at(-1)!;
      else if (i === 0) head = path[0];
      else {
        const a = path[i - 1];
        const b = path[i];
        const f = (C - a.tick) / Math.max(1e-9, b.tick - a.tick);
        head = { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f, z: a.z !== undefined && b.z !== undefined ? a.z + (b.z - a.z) * f : a.z };
      }
      drawn.push(head);
    }
    const rendered: Point[][] = [];
    let segment: Point[] = [];
    for (const p of drawn) {
      if (!onMapFloor(p, c.transform, c.floor)) {
        if (segment.length) rendered.push(segment);
        segment = [];
        continue;
      }
      const q = radarProjectClamped(p, c.transform);
      if (q) segment.push(q);
    }
    if (segment.length) rendered.push(segment);
    const phase = c.tick < tick ? "flight" : "effect";
    const eventPoint = finiteNumber(e.x) !== undefined && finiteNumber(e.y) !== undefined ? { x: e.x!, y: e.y!, z: finiteNumber(e.z) } : null;
    const anchor = phase === "flight" ? head : eventPoint;
    if (!anchor || !onMapFloor(anchor, c.transform, c.floor)) continue;
    const effectPosition = eventPoint ? radarProjectClamped(eventPoint, c.transform) : null;
    const lastDrawn = rendered.at(-1)?.at(-1) ?? null;
    const effectAge = Math.max(0, (c.tick - tick) / rate);
    out.push({
      ...e,
      throwTick,
      cls,
      path,
      renderedPath: rendered,
      phase,
      position: phase === "flight" ? lastDrawn : effectPosition,
      effectPosition,
      duration,
      effectAge,
      showTrajectory: phase === "flight" || (cls === "smoke" && effectAge <= 2 && path.length > 1),
      trajectoryInferred: inferred,
      opacity: phase === "flight" ? 1 : Math.max(0.2, 1 - (c.tick - tick) / (duration * rate)),
    });
  }
  // One marker per throw: reports of the same grenade are merged.
  const merged: VisibleGrenade[] = [];
  for (const g of out) {
    const i = merged.findIndex((m) => {
      if (lower(m.actor) !== lower(g.actor) || lower(m.kind) !== lower(g.kind) || !m.effectPosition || !g.effectPosition) return false;
      if (Math.abs(m.throwTick - g.throwTick) <= 0.6 * rate) return true;
      const window = m.cls === "smoke" ? 4 * rate : Math.max(8, 0.75 * rate);
      return Math.abs((m.tick ?? 0) - (g.tick ?? 0)) <= window && Math.hypot(m.effectPosition.x - g.effectPosition.x, m.effectPosition.y - g.effectPosition.y) <= 1.5;
    });
    if (i === -1) merged.push(g);
    else {
      const [earlier, later] = (merged[i].tick ?? 0) <= (g.tick ?? 0) ? [merged[i], g] : [g, merged[i]];
      const keepLater = (earlier.trajectoryInferred && !later.trajectoryInferred) || later.path.length > earlier.path.length;
      merged[i] = keepLater ? later : earlier;
    }
  }
  return merged;
}

// Shortens a polyline at its end by a fraction of the map (percent units), at most 45 % of its length.
export function shortenPath(points: Point[], by: number): Point[] {
  if (points.length < 2) return points;
  const lengths = points.slice(1).map((p, i) => Math.hypot(p.x - points[i].x, p.y - points[i].y));
  const total = lengths.reduce((a, b) => a + b, 0);
  let cut = Math.min(by, 0.45 * total);
  const out = [...points];
  while (cut > 0 && out.length >= 2) {
    const b = out[out.length - 1];
    const a = out[out.length - 2];
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    if (len > cut) {
      const f = (len - cut) / len;
      out[out.length - 1] = { x: a.x + (b.x - a.x) * f, y: a.y + (b.y - a.y) * f };
      break;
    }
    cut -= len;
    out.pop();
  }
  return out;
}

export interface KillLine {
  from: Point;
  to: Point;
  opacity: number;
  event: ReplayEvent;
}

export function killLines(events: ReplayEvent[], frames: readonly Frame[], tick: number, rate: number, transform: MapTransform | null, floor: string): KillLine[] {
  const out: KillLine[] = [];
  for (const e of events) {
    if (e.type !== "kill") continue;
    const age = tick - (finiteNumber(e.tick) ?? 0);
    if (age < 0 || age > 4 * rate) continue;
    const at = (prefix: "actor" | "target", name: unknown) => {
      const x = finiteNumber(e[`${prefix}_x`]);
      const y = finiteNumber(e[`${prefix}_y`]);
      const fp = playerInFrame(frames, finiteNumber(e.tick) ?? 0, name);
      if (x !== undefined && y !== undefined) return { x, y, z: finiteNumber(e[`${prefix}_z`]) ?? fp?.z };
      return fp ? { x: fp.x, y: fp.y, z: fp.z } : null;
    };
    const a = at("actor", e.actor);
    const v = at("target", e.target);
    if (!a || !v || !onMapFloor(a, transform, floor) || !onMapFloor(v, transform, floor)) continue;
    const from = radarProjectClamped(a, transform);
    const to = radarProjectClamped(v, transform);
    if (from && to) out.push({ from, to, opacity: Math.max(0.2, 1 - age / (5 * rate)), event: e });
  }
  return out;
}

export interface ShotLine {
  from: Point;
  to: Point;
  ct: boolean;
}

export function shotLines(shots: Record<string, unknown>[], frames: readonly Frame[], tick: number, rate: number, transform: MapTransform | null, floor: string): ShotLine[] {
  const out: ShotLine[] = [];
  const window = Math.max(1, 0.22 * rate);
  for (const s of shots) {
    const st = finiteNumber(s.tick) ?? 0;
    const age = tick - st;
    if (age < 0 || age > window) continue;
    const shooter = playerInFrame(frames, st, s.shooter ?? s.player ?? s.name ?? s.actor);
    const x = finiteNumber(s.x) ?? shooter?.x;
    const y = finiteNumber(s.y) ?? shooter?.y;
    const z = finiteNumber(s.z) ?? shooter?.z;
    if (x === undefined || y === undefined || !onMapFloor({ z }, transform, floor)) continue;
    const from = radarProjectClamped({ x, y }, transform);
    const yaw = finiteNumber(s.yaw) ?? shooter?.yaw;
    if (!from || yaw === undefined) continue;
    const rad = (yaw * Math.PI) / 180;
    const side = String(s.team ?? s.side ?? shooter?.team ?? "");
    out.push({ from, to: { x: from.x + Math.cos(rad) * 11, y: from.y - Math.sin(rad) * 11 }, ct: side.toUpperCase() === "CT" || side === "3" });
  }
  return out;
}
