// Geometry of the recording HUD preview: the stage, the HUD element boxes in the 1680 × 1050
// design space, and conversion between element placements and the AnyHUD layout.
import type { AnyHudComponent, AnyHudLayout } from "../../../lib/recording-settings/anyhud";
import type { InputHudPosition } from "../../../lib/recording-settings/warmup";
import { clampToStart, isFiniteNumber } from "../../../lib/numbers";

export const DESIGN_W = 1680;
export const DESIGN_H = 1050;
export const STAGE_H = 945;

export type ElementName =
  | "radar"
  | "topbar"
  | "killfeed"
  | "money"
  | "health"
  | "ammo"
  | "weapons"
  | "identity"
  | "bottomDecoration"
  | "chat"
  | "voice"
  | "input"
  | "scoreboard";

export const ELEMENTS: ElementName[] = ["radar", "topbar", "killfeed", "money", "health", "ammo", "weapons", "identity", "bottomDecoration", "chat", "voice", "input", "scoreboard"];

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const POV_BOXES: Record<ElementName, Box> = {
  radar: { x: 0, y: 0, w: 262.5, h: 248.5 },
  topbar: { x: 549.5, y: 3.5, w: 581, h: 154 },
  killfeed: { x: 1270, y: 95, w: 414.75, h: 152.25 },
  money: { x: 0, y: 980, w: 178.5, h: 70 },
  health: { x: 535.5, y: 971.333333, w: 101.5, h: 63 },
  ammo: { x: 1043, y: 971.333333, w: 115.5, h: 63 },
  scoreboard: { x: 420, y: 256.375, w: 840, h: 537.25 },
  weapons: { x: 1412.25, y: 688.4554973821989, w: 267.75, h: 276.5 },
  bottomDecoration: { x: 651, y: 871.5, w: 378, h: 178.5 },
  identity: { x: 812, y: 974, w: 56, h: 56 },
  chat: { x: 10, y: 805, w: 440, h: 80 },
  voice: { x: 12, y: 900, w: 360, h: 58 },
  input: { x: 679.4375, y: 783.4592696629213, w: 321.125, h: 166.25 },
};

const DEMO_OVERRIDES: Partial<Record<ElementName, Box>> = {
  radar: { x: 4, y: 4, w: 240, h: 280 },
  topbar: { ...POV_BOXES.topbar, h: 166.25 },
  identity: { x: 638.75, y: 971.333333, w: 402.5, h: 63 },
};

export const INPUT_ANCHORS: Record<InputHudPosition, { x: number; y: number }> = {
  bottom_center: { x: 679.4375, y: 783.4592696629213 },
  minimap_below: { x: 4, y: 521 },
  weapon_right: { x: 1358, y: 521 },
};

export const COMPONENT_NAMES: Record<ElementName, string> = {
  radar: "radar",
  topbar: "topbar",
  killfeed: "killfeed",
  money: "HudMoney",
  health: "health",
  ammo: "ammo",
  weapons: "weapons",
  identity: "spectator",
  bottomDecoration: "bottom-decoration",
  chat: "chat",
  voice: "voice",
  input: "CS2QuorvisInputHud",
  scoreboard: "Scoreboard",
};

export const LEGACY_COMPONENTS: { name: string; refW: number; refH: number; dx: number; dy: number }[] = [
  { name: "hud-HA__kills", refW: 131.25, refH: 178.5, dx: 123.375, dy: 0 },
  { name: "jsHudHealthArmorAmmoMore.Panel.Panel.Panel", refW: 161, refH: 0.875, dx: 0, dy: 133 },
  { name: "jsHudHealthArmorAmmoMore.Panel.Panel:3.Panel", refW: 161, refH: 0.875, dx: 217, dy: 133 },
  { name: "emblem", refW: 56, refH: 56, dx: 161, dy: 105 },
];

export interface LayoutSettings {
  pov: boolean;
  inputPosition: InputHudPosition;
}

export interface Geometry {
  width: number;
  height: number;
  sourceAspect: number;
}

export interface Placement {
  x: number;
  y: number;
  scale: number;
  hidden?: boolean;
  defaultPosition?: boolean;
}

export type ElementLayout = Partial<Record<ElementName, Placement>>;

export function boxOf(e: ElementName, s: LayoutSettings): Box {
  return (!s.pov && DEMO_OVERRIDES[e]) || POV_BOXES[e];
}

export function shownElements(s: LayoutSettings): ElementName[] {
  return ELEMENTS.filter((e) => (s.pov ? e !== "identity" : e !== "bottomDecoration"));
}

export function previewGeometry(aspectRatio: unknown, width: unknown, height: unknown): Geometry {
  const a = typeof aspectRatio === "string" ? aspectRatio.trim() : "";
  const w = Number(width);
  const h = Number(height);
  let sourceAspect = 16 / 9;
  if (a === "4:3") sourceAspect = 4 / 3;
  else if (a === "16:9") sourceAspect = 16 / 9;
  else if (a === "16:10") sourceAspect = 1.6;
  else if (w > 0 && h > 0 && Number.isFinite(w / h)) sourceAspect = w / h;
  return { width: STAGE_H * sourceAspect, height: STAGE_H, sourceAspect };
}

export function clampPlacement(e: ElementName, p: Partial<Placement> | undefined, s: LayoutSettings): Placement {
  const b = boxOf(e, s);
  const scale = clampToStart(isFiniteNumber(p?.scale) ? p!.scale! : 1, 0.5, 1.75);
  return {
    x: clampToStart(isFiniteNumber(p?.x) ? p!.x! : b.x, 0, DESIGN_W - b.w * scale),
    y: clampToStart(isFiniteNumber(p?.y) ? p!.y! : b.y, 0, DESIGN_H - b.h * scale),
    scale,
    hidden: p?.hidden === true,
  };
}

export function projectPlacement(b: Box, p: Placement, g: Geometry) {
  const r = Math.min(p.scale, g.width / b.w, g.height / b.h);
  const xFree = DESIGN_W - b.w * p.scale;
  const yFree = DESIGN_H - b.h * p.scale;
  const xRatio = xFree > 0 ? Math.max(0, g.width - b.w * r) / xFree : 0;
  const yRatio = yFree > 0 ? Math.max(0, g.height - b.h * r) / yFree : 0;
  return { x: p.x * xRatio, y: p.y * yRatio, scale: r, xRatio, yRatio };
}

export function defaultPlacement(e: ElementName, s: LayoutSettings, g: Geometry): Placement {
  const p = clampPlacement(e, e === "input" ? INPUT_ANCHORS[s.inputPosition] : undefined, s);
  const b = boxOf(e, s);
  if (e === "health" || e === "ammo") {
    p.x = (clampToStart(b.x + (g.width - DESIGN_W) / 2, 0, g.width - b.w) * (DESIGN_W - b.w)) / Math.max(1, g.width - b.w);
  }
  if (e === "input" && s.inputPosition === "weapon_right") {
    const wb = boxOf("weapons", s);
    const wy = (wb.y * (g.height - wb.h)) / (DESIGN_H - wb.h);
    p.y = (Math.max(0, wy - b.h - 14) * (DESIGN_H - b.h)) / Math.max(1, g.height - b.h);
  }
  return p;
}

export function currentPlacement(e: ElementName, s: LayoutSettings, layout: ElementLayout, g: Geometry, anyHudActive: boolean): Placement {
  const own = layout[e];
  if (anyHudActive && own && !own.defaultPosition) return clampPlacement(e, own, s);
  const d = defaultPlacement(e, s, g);
  return { ...d, hidden: anyHudActive && own?.hidden === true };
}

export function migrateLegacyComponents(a: AnyHudLayout, g: Geometry): AnyHudLayout {
  const comps = a.components ?? {};
  const legacy = LEGACY_COMPONENTS.filter((l) => comps[l.name]);
  if (!legacy.length || comps["bottom-decoration"]) return a;
  const withPlacement = legacy.find((l) => comps[l.name].placement) ?? legacy[0];
  const source = comps[withPlacement.name];
  const visible = !legacy.every((l) => comps[l.name].visible === false);
  const next: AnyHudComponent = { visible };
  if (source.placement) {
    const { x, y, scale: r } = source.placement;
    const V = a.coordinateSpace === "viewport";
    const w = 378 * r;
    const h = 178.5 * r;
    const left = clampToStart(x * (V ? g.width : g.width - withPlacement.refW * r) - withPlacement.dx * r, 0, g.width - w);
    const top = clampToStart(y * (V ? g.height : g.height - withPlacement.refH * r) - withPlacement.dy * r, 0, g.height - h);
    next.placement = { x: left / Math.max(1, V ? g.width : g.width - w), y: top / Math.max(1, V ? g.height : g.height - h), scale: r };
  }
  const components: Record<string, AnyHudComponent> = {};
  for (const [k, v] of Object.entries(comps)) if (!LEGACY_COMPONENTS.some((l) => l.name === k)) components[k] = v;
  components["bottom-decoration"] = next;
  return { ...a, components };
}

export function layoutFromAnyHud(raw: AnyHudLayout | null, s: LayoutSettings, g: Geometry): ElementLayout {
  if (!raw) return {};
  const a = migrateLegacyComponents(raw, g);
  const out: ElementLayout = {};
  for (const e of shownElements(s)) {
    const b = boxOf(e, s);
    const c = a.components[COMPONENT_NAMES[e]];
    if (!c) {
      if (a.defaultVisible === false) out[e] = { ...defaultPlacement(e, s, g), defaultPosition: true, hidden: true };
      continue;
    }
    const hidden = c.visible === false;
    const p = c.placement;
    if (!p) {
      out[e] = { ...defaultPlacement(e, s, g), defaultPosition: true, hidden };
      continue;
    }
    if (a.coordinateSpace === "viewport") {
      out[e] = {
        x: (p.x * g.width * (DESIGN_W - b.w * p.scale)) / Math.max(1, g.width - b.w * p.scale),
        y: (p.y * g.height * (DESIGN_H - b.h * p.scale)) / Math.max(1, g.height - b.h * p.scale),
        scale: p.scale,
        hidden,
      };
    } else {
      out[e] = { x: p.x * (DESIGN_W - b.w * p.scale), y: p.y * (DESIGN_H - b.h * p.scale), scale: p.scale, hidden };
    }
  }
  return out;
}

const unit = (v: number, total: number) => (total <= 0 ? 0 : clampToStart(v / total, 0, 1));

export function anyHudFromLayout(base: AnyHudLayout | null, layout: ElementLayout, enabled: boolean, s: LayoutSettings, g: Geometry): AnyHudLayout {
  const migrated = base ? migrateLegacyComponents(base, g) : null;
  const components: Record<string, AnyHudComponent> = { ...(migrated?.components ?? {}) };
  const space = migrated ? (migrated.coordinateSpace ?? "travel") : "viewport";
  for (const e of shownElements(s)) {
    const name = COMPONENT_NAMES[e];
    const entry = layout[e];
    const b = boxOf(e, s);
    if (!entry) {
      delete components[name];
      continue;
    }
    if (entry.defaultPosition) {
      components[name] = { visible: !entry.hidden };
      continue;
    }
    const P = projectPlacement(b, entry, g);
    const placement =
      space === "viewport"
        ? {
            x: P.x >= g.width - b.w * P.scale - 0.5 ? 1 : unit(P.x, g.width),
            y: P.y >= g.height - b.h * P.scale - 0.5 ? 1 : unit(P.y, g.height),
            scale: entry.scale,
          }
        : { x: unit(entry.x, DESIGN_W - b.w * entry.scale), y: unit(entry.y, DESIGN_H - b.h * entry.scale), scale: entry.scale };
    components[name] = { visible: !entry.hidden, placement };
  }
  const out: AnyHudLayout = { version: 2, coordinateSpace: space, enabled, defaultVisible: migrated?.defaultVisible !== false, components };
  if (migrated && migrated.crosshairPreset !== undefined) out.crosshairPreset = migrated.crosshairPreset;
  return out;
}
