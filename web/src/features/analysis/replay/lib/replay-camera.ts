// The map camera of the 2D replay: fit, clamp and zoom, and the camera a panel shows for its
// map, size and content box. A shown camera is always computed from the last one and what
// changed since, so a panel never has to chase its own state.
import { clampToStart } from "../../../../lib/numbers";
import type { ReplayCamera } from "../stores/replay-cache-store";

export const MIN_ZOOM = 0.6;
export const MAX_ZOOM = 3;

export interface ContentBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

// The camera together with the map, panel size and content box it was made for.
export interface CameraView {
  map: string;
  w: number;
  h: number;
  box: ContentBox;
  camera: ReplayCamera;
}

export function contentBox(transform: Record<string, unknown> | null | undefined): ContentBox {
  return {
    x: Number(transform?.content_x ?? 0) || 0,
    y: Number(transform?.content_y ?? 0) || 0,
    w: Number(transform?.content_width ?? 1024) || 1024,
    h: Number(transform?.content_height ?? 1024) || 1024,
  };
}

export function fitCamera(panelW: number, panelH: number, box: ContentBox): ReplayCamera {
  const ok = panelW > 0 && panelH > 0 && box.w > 0 && box.h > 0;
  const s = ok ? Math.min(panelW / box.w, panelH / box.h) * 0.88 : 1;
  return { fitScale: s, userZoom: 1, offsetX: (panelW - box.w * s) / 2 - box.x * s, offsetY: (panelH - box.h * s) / 2 - box.y * s };
}

// Keeps at least a margin of the map inside the panel on each axis.
export function clampCamera(c: ReplayCamera, panelW: number, panelH: number): ReplayCamera {
  const size = 1024 * c.fitScale * c.userZoom;
  const mx = Math.min(48, Math.max(1, panelW * 0.1));
  const my = Math.min(48, Math.max(1, panelH * 0.1));
  return { ...c, offsetX: clampToStart(c.offsetX, mx - size, panelW - mx), offsetY: clampToStart(c.offsetY, my - size, panelH - my) };
}

// One zoom step (×1.15) around a panel point; at a zoom limit the camera is returned unchanged.
export function zoomAround(c: ReplayCamera, px: number, py: number, zoomIn: boolean): ReplayCamera {
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, c.userZoom * (zoomIn ? 1.15 : 1 / 1.15)));
  if (zoom === c.userZoom) return c;
  const oldScale = c.fitScale * c.userZoom;
  const newScale = c.fitScale * zoom;
  return { ...c, userZoom: zoom, offsetX: px - ((px - c.offsetX) / oldScale) * newScale, offsetY: py - ((py - c.offsetY) / oldScale) * newScale };
}

// A camera remembered for the map, carried over to the current fit scale.
export function adoptCamera(stored: ReplayCamera, fit: ReplayCamera, panelW: number, panelH: number): ReplayCamera {
  const ratio = fit.fitScale / stored.fitScale;
  const zoom = Number.isFinite(stored.userZoom) ? Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, stored.userZoom)) : 1;
  return clampCamera({ fitScale: fit.fitScale, userZoom: zoom, offsetX: stored.offsetX * ratio, offsetY: stored.offsetY * ratio }, panelW, panelH);
}

const sameBox = (a: ContentBox, b: ContentBox) => a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

// The view a panel shows next. A new map adopts its remembered camera (or fits); a new panel
// size or content box refits at zoom 1 and otherwise rescales the zoomed camera. Nothing
// changed gives back the same view object, so callers can tell "no change" by identity.
export function nextCameraView(
  view: CameraView | null,
  target: { map: string; w: number; h: number; box: ContentBox },
  remembered: (map: string) => ReplayCamera | null,
): CameraView {
  const fit = fitCamera(target.w, target.h, target.box);
  if (!view || view.map !== target.map) {
    const stored = remembered(target.map);
    const camera = stored && stored.fitScale > 0 ? adoptCamera(stored, fit, target.w, target.h) : fit;
    return { ...target, camera };
  }
  if (view.w === target.w && view.h === target.h && sameBox(view.box, target.box)) return view;
  const c = view.camera;
  if (c.userZoom === 1) return { ...target, camera: fit };
  const ratio = fit.fitScale / c.fitScale;
  return { ...target, camera: clampCamera({ ...c, fitScale: fit.fitScale, offsetX: c.offsetX * ratio, offsetY: c.offsetY * ratio }, target.w, target.h) };
}
