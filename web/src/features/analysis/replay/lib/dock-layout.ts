// Layout of a row of resizable panels, kept in local storage per board.
import { readStoredJson, writeStored } from "../../../../lib/storage";
import { StorageKeys } from "../../../../lib/storage-keys";

export interface DockPanelSpec {
  id: string;
  minPx?: number;
  weight: number;
  collapsible?: boolean;
}

export interface DockLayout {
  version: 1;
  order: string[];
  sizes: Record<string, number>;
  collapsed: Record<string, boolean>;
}

export function defaultLayout(panels: DockPanelSpec[]): DockLayout {
  return {
    version: 1,
    order: panels.map((p) => p.id),
    sizes: Object.fromEntries(panels.map((p) => [p.id, p.weight])),
    collapsed: Object.fromEntries(panels.map((p) => [p.id, false])),
  };
}

export function mergeLayout(stored: unknown, panels: DockPanelSpec[]): DockLayout {
  const base = defaultLayout(panels);
  const s = stored as Partial<DockLayout> | null | undefined;
  if (!s || typeof s !== "object" || s.version !== 1) return base;
  const known = new Set(panels.map((p) => p.id));
  const order: string[] = [];
  for (const id of Array.isArray(s.order) ? s.order : []) if (known.has(id) && !order.includes(id)) order.push(id);
  for (const p of panels) if (!order.includes(p.id)) order.push(p.id);
  const sizes: Record<string, number> = {};
  const collapsed: Record<string, boolean> = {};
  for (const p of panels) {
    const v = s.sizes?.[p.id];
    sizes[p.id] = typeof v === "number" && Number.isFinite(v) && v > 0 ? v : p.weight;
    collapsed[p.id] = Boolean(p.collapsible) && s.collapsed?.[p.id] === true;
  }
  return { version: 1, order, sizes, collapsed };
}

export const readLayout = (board: string, panels: DockPanelSpec[]) => mergeLayout(readStoredJson(StorageKeys.dockLayoutPrefix + board), panels);
export const writeLayout = (board: string, layout: DockLayout) => writeStored(StorageKeys.dockLayoutPrefix + board, JSON.stringify(layout));

// The left panel's new share of the two panels' combined weight after a drag.
export function resizePair(leftWidth: number, combinedWidth: number, delta: number, leftMin: number, rightMin: number, combinedWeight: number): [number, number] {
  const width = Math.min(Math.max(leftWidth + delta, leftMin), combinedWidth - rightMin);
  const share = combinedWidth > 0 ? width / combinedWidth : 0.5;
  const left = Math.max(0.01, share * combinedWeight);
  return [left, Math.max(0.01, combinedWeight - left)];
}
