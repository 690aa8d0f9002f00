// A drag bar between two docks: captures the pointer on press and reports every move.
import type { PointerEvent } from "react";

export interface PanelSplitterProps {
  orientation: "v" | "h";
  onPointerDrag: (clientX: number, clientY: number) => void;
}

export function PanelSplitter({ orientation, onPointerDrag }: PanelSplitterProps) {
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    const el = e.currentTarget;
    el.setPointerCapture?.(e.pointerId);
    const move = (ev: globalThis.PointerEvent) => onPointerDrag(ev.clientX, ev.clientY);
    const stop = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", stop);
      el.removeEventListener("pointercancel", stop);
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", stop);
    el.addEventListener("pointercancel", stop);
  };
  return (
    <div
      role="separator"
      aria-orientation={orientation === "v" ? "vertical" : "horizontal"}
      className={`snipline-splitter snipline-splitter--${orientation}`}
      onPointerDown={onPointerDown}
    >
      <span className="snipline-splitter-grip" />
    </div>
  );
}
