// Direct manipulation on the canvas: dragging the main layer or an overlay moves it (snapping to
// the centre and edges, with guides), the corner handles scale, the edge handles stretch and the
// top handle rotates. A press that never moves past the threshold selects instead.
import { type PointerEvent as ReactPointerEvent, type RefObject, useCallback, useRef, useState } from "react";
import { normalizeTransform } from "../../lib/keyframes";
import { OVERLAY_TRANSFORM_DEFAULTS, type Transform, TRANSFORM_LIMITS, VIDEO_TRANSFORM_DEFAULTS } from "../../lib/project-contract";
import { DRAG_THRESHOLD_PX, snapAxis, snapRotation } from "../../lib/playback-sync";
import type { PreviewMonitorProps } from "./monitor-types";

export type Handle = "move" | "scale" | "rotate" | "left" | "right" | "top" | "bottom";

// "main" or an overlay id.
export type DragTarget = "main" | string;

interface DragState {
  target: DragTarget;
  handle: Handle;
  startX: number;
  startY: number;
  started: boolean;
  base: Transform;
  rect: DOMRect;
  startDistance: number;
  startAngle: number;
}

const clampField = (field: keyof Transform, v: number) => Math.min(TRANSFORM_LIMITS[field][1], Math.max(TRANSFORM_LIMITS[field][0], v));

export function useLayerDrag(canvas: RefObject<HTMLDivElement | null>, props: PreviewMonitorProps) {
  const [guides, setGuides] = useState<{ x: number | null; y: number | null }>({ x: null, y: null });
  const drag = useRef<DragState | null>(null);

  const transformOf = useCallback(
    (target: DragTarget): Transform => {
      if (target === "main") return normalizeTransform(props.mainLayerTransform, VIDEO_TRANSFORM_DEFAULTS);
      const o = props.previewOverlays?.find((x) => x.id === target);
      return normalizeTransform(o?.transform, OVERLAY_TRANSFORM_DEFAULTS);
    },
    [props.mainLayerTransform, props.previewOverlays],
  );
  const report = (target: DragTarget, patch: Partial<Transform>) => {
    if (target === "main") props.onMainLayerTransform?.(patch);
    else props.onOverlayTransform?.(target, patch);
  };
  const onPointerDown = (e: ReactPointerEvent, target: DragTarget, handle: Handle) => {
    if (!canvas.current) return;
    e.stopPropagation();
    const rect = canvas.current.getBoundingClientRect();
    const base = transformOf(target);
    const cx = rect.left + base.x * rect.width;
    const cy = rect.top + base.y * rect.height;
    drag.current = {
      target,
      handle,
      startX: e.clientX,
      startY: e.clientY,
      started: false,
      base,
      rect,
      startDistance: Math.hypot(e.clientX - cx, e.clientY - cy) || 1,
      startAngle: Math.atan2(e.clientY - cy, e.clientX - cx),
    };
    (e.target as Element).setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: ReactPointerEvent) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.startX;
    const dy = e.clientY - d.startY;
    if (!d.started) {
      if (Math.hypot(dx, dy) < DRAG_THRESHOLD_PX) return;
      d.started = true;
      if (d.target !== "main") props.onOverlayDragStart?.(d.target);
    }
    const fx = dx / d.rect.width;
    const fy = dy / d.rect.height;
    const cx = d.rect.left + d.base.x * d.rect.width;
    const cy = d.rect.top + d.base.y * d.rect.height;
    if (d.handle === "move") {
      const sx = snapAxis(d.base.x + fx);
      const sy = snapAxis(d.base.y + fy);
      setGuides({ x: sx.guide, y: sy.guide });
      report(d.target, { x: clampField("x", sx.value), y: clampField("y", sy.value) });
    } else if (d.handle === "scale") {
      const ratio = Math.hypot(e.clientX - cx, e.clientY - cy) / d.startDistance;
      report(d.target, { scale: clampField("scale", d.base.scale * ratio) });
    } else if (d.handle === "rotate") {
      const angle = Math.atan2(e.clientY - cy, e.clientX - cx);
      report(d.target, { rotation: snapRotation(d.base.rotation + ((angle - d.startAngle) * 180) / Math.PI) });
    } else if (d.handle === "left" || d.handle === "right") {
      report(d.target, { width: clampField("width", d.base.width + 2 * (d.handle === "right" ? fx : -fx)) });
    } else {
      report(d.target, { height: clampField("height", d.base.height + 2 * (d.handle === "bottom" ? fy : -fy)) });
    }
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    setGuides({ x: null, y: null });
    if (d && !d.started) {
      if (d.target === "main") props.onMainLayerSelect?.();
      else props.onOverlaySelect?.(d.target);
    }
  };

  return { guides, transformOf, onPointerDown, onPointerMove, onPointerUp };
}
