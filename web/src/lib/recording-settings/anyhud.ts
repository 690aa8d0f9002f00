// The AnyHUD layout: a custom placement of the game's HUD elements during recording.
export interface AnyHudPlacement {
  x: number;
  y: number;
  scale: number;
}

export interface AnyHudComponent {
  visible?: boolean;
  placement?: AnyHudPlacement;
}

export interface AnyHudLayout {
  version: 2;
  coordinateSpace: "travel" | "viewport";
  enabled: boolean;
  defaultVisible: boolean;
  components: Record<string, AnyHudComponent>;
  crosshairPreset?: string | null;
}

export const CROSSHAIR_PRESETS: { id: string; color: string }[] = [
  { id: "white", color: "#FFFFFF" },
  { id: "green", color: "#00FF00" },
  { id: "cyan", color: "#00FFFF" },
  { id: "yellow", color: "#FFFF00" },
  { id: "none", color: "#FFFFFF" },
];

const COMPONENT_NAME = /^[A-Za-z0-9_./:-]{1,1024}$/;
const isObject = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v) && (Object.getPrototypeOf(v) === Object.prototype || Object.getPrototypeOf(v) === null);
const fail = (message: string): never => {
  throw new Error(message);
};
const inRange = (v: unknown, lo: number, hi: number) => typeof v === "number" && Number.isFinite(v) && v >= lo && v <= hi;

export function validateAnyHudLayout(layout: unknown): AnyHudLayout | null {
  if (layout === null || layout === undefined) return null;
  if (!isObject(layout) || layout.version !== 2 || !isObject(layout.components)) fail("AnyHUD 布局格式无效");
  const l = layout as Record<string, unknown>;
  if (l.enabled !== undefined && typeof l.enabled !== "boolean") fail("AnyHUD 开关格式无效");
  if (l.defaultVisible !== undefined && typeof l.defaultVisible !== "boolean") fail("AnyHUD 显示设置无效");
  if (l.coordinateSpace !== undefined && l.coordinateSpace !== "travel" && l.coordinateSpace !== "viewport") fail("AnyHUD 坐标格式无效");
  if (l.crosshairPreset !== undefined && l.crosshairPreset !== null && !CROSSHAIR_PRESETS.some((p) => p.id === l.crosshairPreset)) {
    fail("AnyHUD 准星预设无效");
  }
  const entries = Object.entries(l.components as Record<string, unknown>);
  if (entries.length > 4096) fail("AnyHUD 组件过多");
  const components: Record<string, AnyHudComponent> = {};
  for (const [name, value] of entries) {
    if (!COMPONENT_NAME.test(name) || !isObject(value)) fail("AnyHUD 组件格式无效");
    const c = value as Record<string, unknown>;
    if (c.visible !== undefined && typeof c.visible !== "boolean") fail("AnyHUD 组件显示设置无效");
    const out: AnyHudComponent = {};
    if (c.visible !== undefined) out.visible = c.visible as boolean;
    if (c.placement !== undefined) {
      const p = c.placement;
      if (!isObject(p) || !inRange(p.x, 0, 1) || !inRange(p.y, 0, 1) || !inRange(p.scale, 0.5, 1.75)) fail("AnyHUD 坐标或缩放超出范围");
      const q = p as Record<string, number>;
      out.placement = { x: q.x, y: q.y, scale: q.scale };
    }
    components[name] = out;
  }
  const result: AnyHudLayout = {
    version: 2,
    coordinateSpace: (l.coordinateSpace as AnyHudLayout["coordinateSpace"]) ?? "travel",
    enabled: l.enabled !== false,
    defaultVisible: l.defaultVisible !== false,
    components,
  };
  if (l.crosshairPreset !== undefined) result.crosshairPreset = l.crosshairPreset as string | null;
  return result;
}
