// A label with a help button; the pop-over sits 8 px below its trigger, stays 12 px inside
// the window, follows scrolling and resizing, and closes on Escape or a press outside.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { CircleHelp } from "lucide-react";

export function placePopover(trigger: DOMRect, pop: { width: number; height: number }, view: { width: number; height: number }) {
  const margin = 12;
  let left = trigger.left + trigger.width / 2 - pop.width / 2;
  left = Math.max(margin, Math.min(left, view.width - margin - pop.width));
  let top = trigger.bottom + 8;
  top = Math.max(margin, Math.min(top, view.height - margin - pop.height));
  return { left, top };
}

export function HelpPopover({ label, help, buttonLabel = "?" }: { label: ReactNode; help: ReactNode; buttonLabel?: string }) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState({ left: 0, top: 0 });
  const trigger = useRef<HTMLButtonElement>(null);
  const pop = useRef<HTMLDivElement>(null);

  const place = useCallback(() => {
    if (!trigger.current || !pop.current) return;
    const r = pop.current.getBoundingClientRect();
    setPos(placePopover(trigger.current.getBoundingClientRect(), { width: r.width, height: r.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, []);

  useLayoutEffect(() => {
    if (open) place();
  }, [open, place]);

  useEffect(() => {
    if (!open) return;
    const close = () => {
      setOpen(false);
      trigger.current?.focus();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!pop.current?.contains(target) && !trigger.current?.contains(target)) close();
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
    };
  }, [open, place]);

  return (
    <span className="sc-help">
      {label}
      <button ref={trigger} type="button" className="sc-help-button" aria-label={buttonLabel} aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <CircleHelp size={13} />
      </button>
      {open && (
        <div ref={pop} className="sc-help-pop" role="tooltip" style={{ left: pos.left, top: pos.top }}>
          {help}
        </div>
      )}
    </span>
  );
}
