// Keyboard use of a list of items: the arrow keys move the focus to the previous or next item
// (wrapping), Home and End to the first and last. A tab bar (role "tablist" with "tab" children)
// chooses the tab moved to at once, and only the chosen tab sits in the Tab order (`tabIndex` of
// `tabStop`); a list of options (a listbox) only moves the focus.
import type { KeyboardEvent } from "react";

const KEYS: Record<string, (index: number, count: number) => number> = {
  ArrowLeft: (i, n) => (i - 1 + n) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  ArrowRight: (i, n) => (i + 1) % n,
  ArrowDown: (i, n) => (i + 1) % n,
  Home: () => 0,
  End: (_i, n) => n - 1,
};

// Moves the focus among the items (matching `selector`, inside the element handling the key) and
// answers the item moved to; null for a key that moves nothing.
export function moveListFocus(e: KeyboardEvent<HTMLElement>, selector: string): HTMLElement | null {
  const move = KEYS[e.key];
  if (!move || e.altKey || e.ctrlKey || e.metaKey) return null;
  const items = Array.from(e.currentTarget.querySelectorAll<HTMLElement>(selector));
  if (items.length === 0) return null;
  const from = items.findIndex((item) => item === document.activeElement || item.contains(document.activeElement));
  const current = from >= 0 ? from : Math.max(0, items.findIndex((item) => item.getAttribute("aria-selected") === "true"));
  const next = items[move(current, items.length)];
  e.preventDefault();
  next.focus();
  return next;
}

export function onTabListKeyDown(e: KeyboardEvent<HTMLElement>): void {
  moveListFocus(e, '[role="tab"]:not([disabled])')?.click();
}

export const tabStop = (selected: boolean): number => (selected ? 0 : -1);
