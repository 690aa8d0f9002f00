// The open demos of this session: a button with the current one and a list to choose from. From
// the keyboard: the arrow keys open the list on the current demo and move through it, Enter
// chooses, Escape closes it; the focus goes back to the button.
import { useEffect, useRef, useState } from "react";
import { ChevronDown } from "lucide-react";
import { moveListFocus } from "../../../components/ui/tab-list-keys";
import type { TranslateFn } from "../../../lib/i18n/translate";

interface Tab {
  filename: string;
  demo_filename: string;
  match_meta: Record<string, unknown> | null;
  parsed: boolean;
}

interface Props {
  t: TranslateFn;
  tabs: Tab[];
  current: number;
  disabled?: boolean;
  onChoose: (index: number) => void;
}

export function DemoSwitcher({ t, tabs, current, disabled, onChoose }: Props) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const focusCurrent = useRef(false);
  const focusCurrentOption = () => list.current?.querySelector<HTMLElement>('[role="option"][aria-selected="true"]')?.focus();
  useEffect(() => setOpen(false), [current]);
  useEffect(() => {
    if (!open || !focusCurrent.current) return;
    focusCurrent.current = false;
    focusCurrentOption();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const down = (e: PointerEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (root.current?.contains(document.activeElement)) trigger.current?.focus();
      setOpen(false);
    };
    document.addEventListener("pointerdown", down);
    document.addEventListener("keydown", key);
    return () => {
      document.removeEventListener("pointerdown", down);
      document.removeEventListener("keydown", key);
    };
  }, [open]);
  const tab = tabs[current];
  const label = (tb: Tab | undefined, i: number) => tb?.demo_filename || tb?.filename || `Demo ${i + 1}`;
  return (
    <div className="demo-switcher" ref={root}>
      <button
        ref={trigger}
        type="button"
        className="btn btn-secondary btn-sm"
        disabled={disabled}
        aria-haspopup="listbox"
        aria-expanded={open}
        data-testid="demo-switcher"
        onClick={() => setOpen((o) => !o)}
        onKeyDown={(e) => {
          if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
          e.preventDefault();
          if (open) {
            focusCurrentOption();
            return;
          }
          focusCurrent.current = true;
          setOpen(true);
        }}
      >
        <span className="mono">{`Demo ${current + 1}/${tabs.length}`}</span>
        <span className="demo-switcher-name">{label(tab, current)}</span>
        <ChevronDown size={14} />
      </button>
      {open && (
        <div className="demo-switcher-list" role="listbox" ref={list} aria-label={t("analysis.ws.demosThisSession")} onKeyDown={(e) => moveListFocus(e, '[role="option"]')} data-testid="demo-switcher-list">
          <div className="demo-switcher-head">
            <span>{t("analysis.ws.demosThisSession")}</span>
            <span className="count-chip">{tabs.length}</span>
          </div>
          {tabs.map((tb, i) => (
            <button
              key={`${tb.filename}-${i}`}
              type="button"
              role="option"
              aria-selected={i === current}
              data-testid="demo-switcher-entry"
              data-parsed={tb.parsed}
              className={i === current ? "demo-switcher-active" : ""}
              onClick={() => {
                trigger.current?.focus();
                onChoose(i);
              }}
            >
              <span className="mono muted">{i + 1}</span>
              <span className="demo-switcher-name">{label(tb, i)}</span>
              <span className="muted">{String(tb.match_meta?.map_name ?? "")}</span>
              <span className={`status-badge ${tb.parsed ? "status-done" : "status-pending"}`}>{tb.parsed ? t("analysis.ws.parsed") : t("analysis.ws.pending")}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
