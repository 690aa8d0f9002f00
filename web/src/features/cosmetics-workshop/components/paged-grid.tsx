// A grid that shows 120 cards at first and 120 more on request or when its end comes
// within 600 px of the view; the count starts over when the list's reset key changes.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { PAGE_STEP } from "../lib/workshop-model";

export function PagedGrid<T>({ items, resetKey, render, moreLabel, emptyText }: { items: readonly T[]; resetKey: string; render: (item: T, index: number) => ReactNode; moreLabel: (left: number) => string; emptyText?: string }) {
  const [shown, setShown] = useState(PAGE_STEP);
  const sentinel = useRef<HTMLDivElement>(null);
  useEffect(() => setShown(PAGE_STEP), [resetKey]);
  useEffect(() => {
    const el = sentinel.current;
    if (!el || shown >= items.length || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setShown((n) => n + PAGE_STEP), { rootMargin: "600px" });
    observer.observe(el);
    return () => observer.disconnect();
  }, [shown, items.length]);
  if (items.length === 0 && emptyText) return <div className="empty-state">{emptyText}</div>;
  const left = Math.max(0, items.length - shown);
  return (
    <>
      <div className="ws-grid" data-testid="ws-grid">
        {items.slice(0, shown).map(render)}
      </div>
      {left > 0 && (
        <div ref={sentinel} className="ws-more">
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => setShown((n) => n + PAGE_STEP)}>
            {moreLabel(left)}
          </button>
        </div>
      )}
    </>
  );
}
