// Section navigation of the embedded recording page: a click scrolls the section's top to
// 16 px below the content's top; a scroll spy marks the current section, suspended for
// 1500 ms after a programmatic scroll until the user scrolls by hand or scrolling ends.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { SCROLL_OFFSET_PX, SPY_SUSPEND_MS, spySection } from "../../../lib/section-spy";

export function useRecordingSections(content: RefObject<HTMLDivElement | null>, sections: { id: string }[]) {
  const [current, setCurrent] = useState<string | null>(null);
  const [listViewRequest, setListViewRequest] = useState(0);
  const suspendedUntil = useRef(0);
  const ids = useMemo(() => sections.map((s) => s.id), [sections]);

  const measure = useCallback(() => {
    const box = content.current;
    if (!box || ids.length === 0) return;
    if (Date.now() < suspendedUntil.current) return;
    const top = box.getBoundingClientRect().top;
    const tops = ids
      .map((id) => ({ id, el: document.getElementById(id) }))
      .filter((s): s is { id: string; el: HTMLElement } => s.el !== null)
      .map((s) => ({ id: s.id, top: s.el.getBoundingClientRect().top - top }));
    const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 2;
    setCurrent(spySection(tops, box.clientHeight, atEnd));
  }, [content, ids]);

  useEffect(() => {
    const box = content.current;
    if (!box || ids.length === 0) return;
    const resume = () => {
      suspendedUntil.current = 0;
    };
    box.addEventListener("scroll", measure);
    const userInputs = ["wheel", "touchstart", "keydown", "pointerdown"];
    userInputs.forEach((e) => box.addEventListener(e, resume));
    box.addEventListener("scrollend", () => {
      resume();
      measure();
    });
    measure();
    return () => {
      box.removeEventListener("scroll", measure);
      userInputs.forEach((e) => box.removeEventListener(e, resume));
    };
  }, [content, ids, measure]);

  const scrollTo = useCallback(
    (id: string) => {
      setListViewRequest((n) => n + 1);
      setCurrent(id);
      requestAnimationFrame(() => {
        const box = content.current;
        const el = document.getElementById(id);
        if (!box || !el) return;
        const delta = el.getBoundingClientRect().top - box.getBoundingClientRect().top - SCROLL_OFFSET_PX;
        if (Math.abs(delta) <= 1) return;
        suspendedUntil.current = Date.now() + SPY_SUSPEND_MS;
        box.scrollTo({ top: box.scrollTop + delta, behavior: "smooth" });
      });
    },
    [content],
  );

  const reset = useCallback(() => setCurrent(ids[0] ?? null), [ids]);
  return { current, scrollTo, reset, listViewRequest };
}
