// A row of panels with draggable separators between them; the layout is stored per board.
import { Fragment, useRef, useState, type ReactNode } from "react";
import { defaultLayout, readLayout, resizePair, writeLayout, type DockPanelSpec } from "../lib/dock-layout";

interface Props {
  storageKey: string;
  panels: (DockPanelSpec & { content: ReactNode })[];
  separatorLabel: string;
}

export function DockRow({ storageKey, panels, separatorLabel }: Props) {
  const [layout, setLayout] = useState(() => readLayout(storageKey, panels));
  const refs = useRef<Record<string, HTMLDivElement | null>>({});
  const frame = useRef<number | null>(null);
  const byId = new Map(panels.map((p) => [p.id, p]));
  const order = layout.order.filter((id) => byId.has(id) && !layout.collapsed[id]);

  const apply = (left: string, right: string, delta: number, store: boolean) => {
    const l = refs.current[left];
    const r = refs.current[right];
    if (!l || !r) return;
    const [lw, rw] = [l.getBoundingClientRect().width, r.getBoundingClientRect().width];
    const weight = layout.sizes[left] + layout.sizes[right];
    const [a, b] = resizePair(lw, lw + rw, delta, byId.get(left)?.minPx ?? 120, byId.get(right)?.minPx ?? 120, weight);
    const next = { ...layout, sizes: { ...layout.sizes, [left]: a, [right]: b } };
    setLayout(next);
    if (store) writeLayout(storageKey, next);
  };

  return (
    <div className="dock-row" data-testid="dock-row">
      {order.map((id, i) => {
        const spec = byId.get(id)!;
        const right = order[i + 1];
        return (
          <Fragment key={id}>
            <div className={`dock-panel dock-panel-${id}`} ref={(el) => void (refs.current[id] = el)} style={{ flex: `${layout.sizes[id]} 1 0`, minWidth: spec.minPx ?? 120 }}>
              {spec.content}
            </div>
            {right && (
              <div
                className="dock-separator"
                role="separator"
                aria-orientation="vertical"
                aria-label={separatorLabel}
                tabIndex={0}
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  const start = e.clientX;
                  const target = e.currentTarget;
                  target.setPointerCapture(e.pointerId);
                  const l0 = refs.current[id]?.getBoundingClientRect().width ?? 0;
                  let last = 0;
                  const move = (ev: PointerEvent) => {
                    last = ev.clientX - start;
                    if (frame.current !== null) return;
                    frame.current = requestAnimationFrame(() => {
                      frame.current = null;
                      const l = refs.current[id];
                      if (l) apply(id, right, last - (l.getBoundingClientRect().width - l0), false);
                    });
                  };
                  const up = () => {
                    target.removeEventListener("pointermove", move);
                    target.removeEventListener("pointerup", up);
                    target.removeEventListener("pointercancel", up);
                    setLayout((current) => {
                      writeLayout(storageKey, current);
                      return current;
                    });
                  };
                  target.addEventListener("pointermove", move);
                  target.addEventListener("pointerup", up);
                  target.addEventListener("pointercancel", up);
                }}
                onKeyDown={(e) => {
                  if (e.key === "ArrowLeft") apply(id, right, -24, true);
                  else if (e.key === "ArrowRight") apply(id, right, 24, true);
                  else if (e.key === "Home") apply(id, right, -1e6, true);
                  else if (e.key === "End") apply(id, right, 1e6, true);
                  else return;
                  e.preventDefault();
                }}
                onDoubleClick={() => {
                  const d = defaultLayout(panels);
                  const next = { ...layout, sizes: { ...layout.sizes, [id]: d.sizes[id], [right]: d.sizes[right] } };
                  setLayout(next);
                  writeLayout(storageKey, next);
                }}
              />
            )}
          </Fragment>
        );
      })}
    </div>
  );
}
