// Which ticks of a round the replay shows, its events and the round clock.
import type { ReplayEvent, ReplayRound } from "./replay-types";
import { finiteNumber } from "../../../../lib/numbers";

const first = (...values: unknown[]) => {
  for (const v of values) {
    const n = finiteNumber(v);
    if (n !== undefined && n !== 0) return n;
  }
  return undefined;
};

export function roundStartTick(round: ReplayRound): number {
  return first(round.freeze_end_tick, round.start_tick) ?? 0;
}

// Runs at least 3 s past the round end, never past the tick before the next round (or the demo end).
export function roundReplayEndTick(round: ReplayRound, rounds: ReplayRound[], workspace: Record<string, unknown> | null, tickRate: number): number {
  const base = first(round.record_end_tick, round.end_tick, round.round_end_tick) ?? 0;
  const roundEnd = first(round.round_end_tick, round.end_tick) ?? 0;
  if (roundEnd <= 0) return base;
  const number = Number(round.round_number);
  const next = rounds
    .filter((r) => Number(r.round_number) > number)
    .sort((a, b) => Number(a.round_number) - Number(b.round_number))[0];
  const nextStart = finiteNumber(next?.start_tick);
  const limit = nextStart !== undefined && nextStart > 0 ? nextStart - 1 : (finiteNumber(workspace?.demo_end_tick) ?? 0);
  if (limit <= roundEnd) return base;
  return Math.min(Math.max(base, Math.min(roundEnd + Math.max(1, Math.round(3 * tickRate)), limit)), limit);
}

const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");
export const isSmokeKind = (kind: unknown) => typeof kind === "string" && (kind.includes("烟") || /smoke/i.test(kind));

interface TrajectoryPoint {
  tick?: number;
  x?: number;
  y?: number;
  z?: number;
}

function trajectoryOf(e: ReplayEvent): TrajectoryPoint[] {
  return Array.isArray(e.trajectory) ? (e.trajectory as TrajectoryPoint[]) : [];
}

function throwTick(e: ReplayEvent, rate: number): number {
  const t = finiteNumber(e.throw_tick) ?? finiteNumber(trajectoryOf(e)[0]?.tick);
  if (t !== undefined) return t;
  const tick = finiteNumber(e.tick) ?? 0;
  return Math.max(0, tick - (isSmokeKind(e.kind) ? 2.25 : 1) * rate);
}

function grenadePosition(e: ReplayEvent): { x: number; y: number } | null {
  if (finiteNumber(e.x) !== undefined && finiteNumber(e.y) !== undefined) return { x: e.x as number, y: e.y as number };
  const last = trajectoryOf(e).at(-1);
  return last && finiteNumber(last.x) !== undefined && finiteNumber(last.y) !== undefined ? { x: last.x!, y: last.y! } : null;
}

function plausible(points: TrajectoryPoint[], eventTick: number, rate: number, maxSpanSeconds = 12): boolean {
  if (points.length < 2) return false;
  const a = finiteNumber(points[0].tick);
  const b = finiteNumber(points.at(-1)!.tick);
  if (a === undefined || b === undefined || b <= a) return false;
  if (b - a > maxSpanSeconds * rate) return false;
  if (eventTick > 0 && Math.abs(b - eventTick) > 2 * rate) return false;
  return true;
}

export function trajectoryScore(e: ReplayEvent, rate: number): number {
  const points = trajectoryOf(e);
  if (points.length < 2) return 0;
  const tick = finiteNumber(e.tick) ?? 0;
  if (!plausible(points, tick, rate)) return -1;
  const pos = grenadePosition(e);
  const last = points.at(-1)!;
  if (pos && finiteNumber(last.x) !== undefined && finiteNumber(last.y) !== undefined && Math.hypot(last.x! - pos.x, last.y! - pos.y) > 256) return -1;
  const span = (finiteNumber(last.tick) ?? 0) - (finiteNumber(points[0].tick) ?? 0);
  return points.length + Math.min(span, 12 * rate) / rate;
}

function sameThrow(a: ReplayEvent, b: ReplayEvent, rate: number): boolean {
  if (Math.abs(throwTick(a, rate) - throwTick(b, rate)) <= 0.6 * rate) return true;
  const window = isSmokeKind(a.kind) ? 4 * rate : 0.75 * rate;
  if (Math.abs((finiteNumber(a.tick) ?? 0) - (finiteNumber(b.tick) ?? 0)) > window) return false;
  const pa = grenadePosition(a);
  const pb = grenadePosition(b);
  return Boolean(pa && pb && Math.hypot(pa.x - pb.x, pa.y - pb.y) <= 96);
}

// The round's events inside its replay window: one explosion and one defuse at most, exact
// duplicates dropped, repeated reports of one grenade throw merged, sorted by tick.
export function roundReplayEvents(round: ReplayRound, tickRate: number): ReplayEvent[] {
  const from = first(round.freeze_end_tick, round.start_tick);
  const to = first(round.record_end_tick, round.end_tick);
  const seen = new Set<string>();
  let explode = false;
  let defuse = false;
  const kept: ReplayEvent[] = [];
  for (const e of Array.isArray(round.events) ? round.events : []) {
    if (!e || typeof e !== "object") continue;
    const tick = finiteNumber(e.tick) ?? 0;
    if ((from !== undefined && tick < from) || (to !== undefined && tick > to)) continue;
    if (e.type === "explode") {
      if (explode) continue;
      explode = true;
    }
    if (e.type === "defuse") {
      if (defuse) continue;
      defuse = true;
    }
    const id = JSON.stringify([e.type, e.tick, e.actor, e.target, e.kind]);
    if (seen.has(id)) continue;
    seen.add(id);
    if (e.type === "grenade") {
      const match = kept.findIndex(
        (k) => k.type === "grenade" && lower(k.kind) === lower(e.kind) && lower(k.actor) === lower(e.actor) && sameThrow(k, e, tickRate),
      );
      if (match !== -1) {
        if (trajectoryScore(e, tickRate) > trajectoryScore(kept[match], tickRate)) kept[match] = e;
        continue;
      }
    }
    kept.push(e);
  }
  return kept.sort((a, b) => (finiteNumber(a.tick) ?? 0) - (finiteNumber(b.tick) ?? 0));
}

// 115 s minus the time since the freeze ended; 0 once the round ended.
export function roundClockText(round: ReplayRound, currentTick: number, tickRate: number): string {
  const start = first(round.freeze_end_tick, round.start_tick) ?? 0;
  const end = first(round.round_end_tick, round.end_tick);
  const elapsed = Math.max(0, (currentTick - start) / Math.max(1, tickRate));
  const remaining = end !== undefined && currentTick >= end ? 0 : Math.max(0, 115 - elapsed);
  const secs = Math.ceil(remaining - 1e-9);
  return `${Math.floor(secs / 60)}:${String(secs % 60).padStart(2, "0")}`;
}
