// Functions every map view shares: the radar projection (world position to percent of the
// 1024-unit radar image), the floor filter and map name normalisation.
import { isFiniteNumber } from "../../../../lib/numbers";
import type { MapTransform } from "../../../../lib/api/replay";

export type { MapTransform } from "../../../../lib/api/replay";

export interface Point {
  x: number;
  y: number;
}

export function radarProject(point: { x?: unknown; y?: unknown } | null | undefined, transform: MapTransform | null | undefined): Point | null {
  if (!transform || !point) return null;
  const { x, y } = point;
  const scale = Number(transform.scale);
  if (!isFiniteNumber(x) || !isFiniteNumber(y) || !Number.isFinite(scale) || scale === 0) return null;
  const px = ((x - Number(transform.pos_x ?? 0)) / scale / 1024) * 100;
  const py = ((Number(transform.pos_y ?? 0) - y) / scale / 1024) * 100;
  return Number.isFinite(px) && Number.isFinite(py) ? { x: px, y: py } : null;
}

export function radarLength(length: number, transform: MapTransform | null | undefined): number {
  const scale = Number(transform?.scale);
  if (!Number.isFinite(scale) || scale === 0) return 0;
  return (length / scale / 1024) * 100;
}

const clampMarker = (v: number) => Math.min(105, Math.max(-5, v));

export function radarProjectClamped(point: { x?: unknown; y?: unknown } | null | undefined, transform: MapTransform | null | undefined): Point | null {
  const p = radarProject(point, transform);
  return p ? { x: clampMarker(p.x), y: clampMarker(p.y) } : null;
}

export function lowerLevelThreshold(transform: MapTransform | null | undefined): number | null {
  const t = transform?.lower_level_max_units;
  return isFiniteNumber(t) ? t : null;
}

export function onMapFloor(point: { z?: unknown } | null | undefined, transform: MapTransform | null | undefined, floor: string): boolean {
  const threshold = lowerLevelThreshold(transform);
  if (threshold === null) return true;
  const z = point?.z;
  if (z === null || z === undefined || z === "" || typeof z === "boolean" || !Number.isFinite(Number(z))) return false;
  return floor === "lower" ? Number(z) <= threshold : Number(z) > threshold;
}

export function normalizeMapName(name: unknown): string {
  const text = typeof name === "string" ? name.trim().toLowerCase() : "";
  if (!text || text === "unknown") return "unknown";
  return /^(de_|cs_|ar_)/.test(text) ? text : `de_${text}`;
}

export function mapHasLayers(mapName: unknown, transform: MapTransform | null | undefined): boolean {
  const name = normalizeMapName(mapName);
  return lowerLevelThreshold(transform) !== null && (name === "de_nuke" || name === "de_vertigo");
}
