// The workshop's own modal frame: focus starts on its first enabled control unless one took
// it on mount, stays on its controls, Escape or a press on the backdrop closes it, and focus
// returns to where it was.
import { useEffect, useRef, type ReactNode } from "react";
import { X } from "lucide-react";

const FOCUSABLE = "button:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex='0']";

export function WorkshopDialog({ title, subtitle, onClose, children, width = 720, zIndex = 115, closeLabel, testId }: { title: ReactNode; subtitle?: ReactNode; onClose: () => void; children: ReactNode; width?: number; zIndex?: number; closeLabel: string; testId?: string }) {
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    const focusables = () => Array.from(panel.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? []);
    // A control that took the focus on mount (a name field marked autoFocus) keeps it.
    if (!panel.current?.contains(document.activeElement)) focusables()[0]?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        close.current();
        return;
      }
      if (e.key !== "Tab") return;
      const list = focusables();
      if (list.length === 0) return;
      const first = list[0];
      const last = list[list.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      previous?.focus?.();
    };
  }, []);
  return (
    <div className="ws-backdrop" style={{ zIndex }} onMouseDown={(e) => e.target === e.currentTarget && onClose()} data-testid={testId}>
      <div className="ws-dialog" role="dialog" aria-modal="true" ref={panel} style={{ width }}>
        <div className="ws-dialog-head">
          <div>
            <div className="ws-dialog-title">{title}</div>
            {subtitle && <div className="hint">{subtitle}</div>}
          </div>
          <button type="button" className="icon-button" aria-label={closeLabel} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="ws-dialog-body">{children}</div>
      </div>
    </div>
  );
}
