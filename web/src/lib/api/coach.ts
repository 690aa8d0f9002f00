// Answers of the two report calls of the analysis page: the tactical coach
// (`demo/tactical-coach`) and the recoil patterns (`demo/recoil-pattern`).
import { asRecord, isRecord, listOf, mapOf, optNumber, optText, readShape, textsOf } from "./narrow";

export interface HotZone {
  x: number;
  y: number;
  count: number;
}

export interface ThrowPattern {
  actor: string;
  kind: string;
  times: number;
  rounds: number;
  x: number;
  y: number;
}

export interface CoachReport {
  map?: string;
  usage: { total_throws?: number; throws_with_trajectory?: number; rounds_used?: number; by_kind: Record<string, number> };
  hot_zones: Record<string, HotZone[]>;
  repeated_patterns: ThrowPattern[];
  insights: string[];
}

const zero = (v: unknown) => optNumber(v) ?? 0;

export function readCoachReport(v: unknown): CoachReport {
  const o = asRecord(v);
  const usage = asRecord(o.usage);
  return {
    map: optText(o.map),
    usage: { ...readShape(usage, { total_throws: "number", throws_with_trajectory: "number", rounds_used: "number" }), by_kind: mapOf(usage.by_kind, optNumber) },
    hot_zones: mapOf(o.hot_zones, (zones) => (Array.isArray(zones) ? listOf(zones, (z) => (isRecord(z) ? { x: zero(z.x), y: zero(z.y), count: zero(z.count) } : null)) : null)),
    repeated_patterns: listOf(o.repeated_patterns, (p) =>
      isRecord(p) ? { actor: optText(p.actor) ?? "", kind: optText(p.kind) ?? "", times: zero(p.times), rounds: zero(p.rounds), x: zero(p.x), y: zero(p.y) } : null,
    ),
    insights: textsOf(o.insights),
  };
}

export interface CurvePoint {
  yaw: number;
  pitch: number;
  samples?: number;
}

export interface WeaponRecoil {
  sprays?: number;
  shots?: number;
  curve: CurvePoint[];
}

export interface RecoilReport {
  total_shots?: number;
  spray_count?: number;
  weapons: Record<string, WeaponRecoil>;
}

function readCurvePoint(v: unknown): CurvePoint | null {
  if (!isRecord(v)) return null;
  const point: CurvePoint = { yaw: zero(v.yaw), pitch: zero(v.pitch) };
  const samples = optNumber(v.samples);
  if (samples !== undefined) point.samples = samples;
  return point;
}

export function readRecoilReport(v: unknown): RecoilReport {
  const o = asRecord(v);
  return {
    ...readShape(o, { total_shots: "number", spray_count: "number" }),
    weapons: mapOf(o.weapons, (w) => (isRecord(w) ? { ...readShape(w, { sprays: "number", shots: "number" }), curve: listOf(w.curve, readCurvePoint) } : null)),
  };
}
