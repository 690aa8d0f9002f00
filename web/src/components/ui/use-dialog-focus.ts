// Keyboard behaviour every dialog shares: while open, focus moves into the dialog (to the
// control marked `data-autofocus` when it can take it, else one that took it on mount, else the
// first control, else the panel itself), Tab and Shift+Tab stay inside it, Escape asks it to close, and when
// it goes focus returns to the control that opened it. Dialogs opened over dialogs stack: only
// the topmost one handles keys, and closing it returns focus to the one below.
import { useEffect, useRef, type RefObject } from "react";

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
  "[contenteditable='true']",
].join(",");

const stack: symbol[] = [];

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => !el.closest("[inert]") && el.getClientRects().length > 0);
}

export interface DialogFocusOptions {
  // Escape, unless the dialog cannot be closed now (then nothing happens).
  onEscape?: () => void;
  // false for a dialog that leaves the rest of the window usable (its navigation): Tab may
  // leave it then, and focus outside it is not pulled back.
  trap?: boolean;
}

export function useDialogFocus(panel: RefObject<HTMLElement | null>, open: boolean, { onEscape, trap = true }: DialogFocusOptions = {}) {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  // The opener is taken as the dialog first renders open: by the time effects run, a control of
  // the dialog that takes the focus as it mounts (`autoFocus`) would pass for it, and focus would
  // fall to the page when the dialog goes.
  const openerRef = useRef<HTMLElement | null>(null);
  const wasOpen = useRef(false);
  if (open && !wasOpen.current) openerRef.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  wasOpen.current = open;
  useEffect(() => {
    if (!open) return;
    const id = Symbol("dialog");
    stack.push(id);
    const opener = openerRef.current;
    const root = panel.current;
    if (root && !root.contains(document.activeElement)) {
      const list = focusableIn(root);
      const marked = root.querySelector<HTMLElement>("[data-autofocus]");
      const target = (marked && list.includes(marked) ? marked : null) ?? list[0] ?? root;
      if (target === root && !root.hasAttribute("tabindex")) root.setAttribute("tabindex", "-1");
      target.focus({ preventScroll: true });
    }
    const onKey = (e: KeyboardEvent) => {
      if (stack[stack.length - 1] !== id || !panel.current) return;
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        escape.current?.();
        return;
      }
      if (e.key !== "Tab" || !trap) return;
      const list = focusableIn(panel.current);
      if (list.length === 0) {
        e.preventDefault();
        return;
      }
      const first = list[0];
      const last = list[list.length - 1];
      const inside = panel.current.contains(document.activeElement);
      if (e.shiftKey && (!inside || document.activeElement === first || document.activeElement === panel.current)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && (!inside || document.activeElement === last)) {
        e.preventDefault();
        first.focus();
      }
    };
    // Focus that wanders out (a click on the page behind) is brought back in.
    const onFocusIn = (e: FocusEvent) => {
      if (!trap || stack[stack.length - 1] !== id || !panel.current) return;
      if (e.target instanceof Node && !panel.current.contains(e.target)) (focusableIn(panel.current)[0] ?? panel.current).focus({ preventScroll: true });
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn);
      const at = stack.indexOf(id);
      if (at >= 0) stack.splice(at, 1);
      if (opener && opener.isConnected) opener.focus({ preventScroll: true });
    };
  }, [open, panel, trap]);
}
