// Proportions of the editor's four docks, in percent, and the splitter drags that change them.
import { clamp } from "../../../lib/numbers";

export interface DockLayout {
  mainContent: number;
  timeline: number;
  tools: number;
  preview: number;
  properties: number;
}

export const DOCK_DEFAULTS: Readonly<DockLayout> = Object.freeze({ mainContent: 58, timeline: 42, tools: 20, preview: 48, properties: 32 });

const FIELDS = Object.keys(DOCK_DEFAULTS) as (keyof DockLayout)[];

// Stored keys win over the defaults; bad JSON or a non-object gives the defaults.
export function parseDockLayout(raw: string | null): DockLayout {
  if (!raw) return { ...DOCK_DEFAULTS };
  let stored: unknown;
  try {
    stored = JSON.parse(raw);
  } catch {
    return { ...DOCK_DEFAULTS };
  }
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return { ...DOCK_DEFAULTS };
  const out = { ...DOCK_DEFAULTS };
  for (const f of FIELDS) {
    const v = (stored as Record<string, unknown>)[f];
    if (typeof v === "number" && Number.isFinite(v)) out[f] = v;
  }
  return out;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

// The horizontal splitter under the upper row.
export function dragMainSplit(pointerY: number, editor: Rect): Pick<DockLayout, "mainContent" | "timeline"> | null {
  if (editor.height <= 0) return null;
  const mainContent = clamp(((pointerY - editor.top) / editor.height) * 100, 28, 82);
  return { mainContent, timeline: 100 - mainContent };
}

// The splitter right of the media bin.
export function dragToolsSplit(pointerX: number, row: Rect): Pick<DockLayout, "tools"> | null {
  if (row.width <= 0) return null;
  return { tools: clamp(((pointerX - row.left) / row.width) * 100, 14, 40) };
}

// The splitter between preview and inspector.
export function dragPreviewSplit(pointerX: number, row: Rect, tools: number): Pick<DockLayout, "preview" | "properties"> | null {
  const toolsPx = (tools / 100) * row.width;
  const rest = row.width - toolsPx;
  if (rest <= 0) return null;
  const share = clamp(((pointerX - row.left - toolsPx) / rest) * 100, 35, 85);
  const preview = ((100 - tools) * share) / 100;
  return { preview, properties: 100 - tools - preview };
}

// Width of the preview in percent of the part of the row right of the media bin.
export const previewShare = (layout: DockLayout) => (layout.preview / Math.max(1, 100 - layout.tools)) * 100;
