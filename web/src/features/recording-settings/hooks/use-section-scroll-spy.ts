// Which section of a scrolling form is in view, and smooth jumps to a section.
import { useCallback, useEffect, useRef, useState } from "react";
import { SCROLL_OFFSET_PX, SPY_SUSPEND_MS, spySection } from "../../../lib/section-spy";

export function useSectionScrollSpy(sections: string[], open: boolean) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const [activeSection, setActiveSection] = useState(sections[0] ?? "");
  const quietUntil = useRef(0);
  const frame = useRef(0);
  const key = sections.join("|");

  useEffect(() => {
    if (!open) return;
    setActiveSection(sections[0] ?? "");
    scrollRef.current?.scrollTo({ top: 0 });
  }, [open, key]);

  useEffect(() => {
    const el = scrollRef.current;
    if (!open || !el) return;
    const onScroll = () => {
      if (frame.current || Date.now() < quietUntil.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        const top = el.getBoundingClientRect().top;
        const atEnd = el.scrollTop + el.clientHeight >= el.scrollHeight - 2;
        const tops = sections.flatMap((id) => {
          const node = el.querySelector<HTMLElement>(`[data-section="${id}"]`);
          return node ? [{ id, top: node.getBoundingClientRect().top - top }] : [];
        });
        setActiveSection(spySection(tops, el.clientHeight, atEnd) ?? sections[0] ?? "");
      });
    };
    const endQuiet = () => (quietUntil.current = 0);
    el.addEventListener("scroll", onScroll, { passive: true });
    for (const ev of ["wheel", "touchstart", "pointerdown", "keydown", "scrollend"]) el.addEventListener(ev, endQuiet, { passive: true });
    return () => {
      el.removeEventListener("scroll", onScroll);
      for (const ev of ["wheel", "touchstart", "pointerdown", "keydown", "scrollend"]) el.removeEventListener(ev, endQuiet);
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [open, key]);

  const jumpToSection = useCallback((id: string) => {
    const el = scrollRef.current;
    setActiveSection(id);
    if (!el) return;
    const node = el.querySelector<HTMLElement>(`[data-section="${id}"]`);
    if (!node) return;
    const target = el.scrollTop + node.getBoundingClientRect().top - el.getBoundingClientRect().top - SCROLL_OFFSET_PX;
    quietUntil.current = Date.now() + SPY_SUSPEND_MS;
    el.scrollTo({ top: Math.max(0, Math.min(target, el.scrollHeight - el.clientHeight)), behavior: "smooth" });
  }, []);

  return { scrollRef, activeSection, jumpToSection };
}
