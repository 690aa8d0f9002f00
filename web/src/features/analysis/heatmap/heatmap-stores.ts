// Heatmap results shared by every panel for the page's lifetime: the last six finished
// results and up to eight overlays per map.
import type { HeatmapResult } from "./heatmap-build";

const RESULT_LIMIT = 6;
const OVERLAY_LIMIT = 8;
const results = new Map<string, HeatmapResult>();
const overlays = new Map<string, { id: string; label: string; roundCount: number; data: HeatmapResult }[]>();

export function cachedHeatmap(key: string): HeatmapResult | null {
  const hit = results.get(key);
  if (!hit) return null;
  results.delete(key);
  results.set(key, hit);
  return hit;
}

export function storeHeatmap(key: string, result: HeatmapResult): void {
  results.delete(key);
  results.set(key, result);
  while (results.size > RESULT_LIMIT) results.delete(results.keys().next().value as string);
}

export function overlaysFor(map: string) {
  return overlays.get(map) ?? [];
}

export function addOverlay(map: string, entry: { id: string; label: string; roundCount: number; data: HeatmapResult }) {
  const list = [...overlaysFor(map), entry];
  while (list.length > OVERLAY_LIMIT) list.shift();
  overlays.set(map, list);
}

export function removeOverlay(map: string, id?: string) {
  overlays.set(map, id === undefined ? [] : overlaysFor(map).filter((o) => o.id !== id));
}
