// Keyboard use of a tab bar (role "tablist" with "tab" children): the arrow keys move to the
// previous or next tab (wrapping), Home and End to the first and last, and the tab moved to is
// chosen at once. Only the chosen tab sits in the Tab order (`tabIndex` of `tabStop`).
import type { KeyboardEvent } from "react";

const KEYS: Record<string, (index: number, count: number) => number> = {
  ArrowLeft: (i, n) => (i - 1 + n) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  ArrowRight: (i, n) => (i + 1) % n,
  ArrowDown: (i, n) => (i + 1) % n,
  Home: () => 0,
  End: (_i, n) => n - 1,
};

export function onTabListKeyDown(e: KeyboardEvent<HTMLElement>): void {
  const move = KEYS[e.key];
  if (!move || e.altKey || e.ctrlKey || e.metaKey) return;
  const tabs = Array.from(e.currentTarget.querySelectorAll<HTMLElement>('[role="tab"]:not([disabled])'));
  if (tabs.length === 0) return;
  const from = tabs.findIndex((tab) => tab === document.activeElement || tab.contains(document.activeElement));
  const current = from >= 0 ? from : Math.max(0, tabs.findIndex((tab) => tab.getAttribute("aria-selected") === "true"));
  const next = tabs[move(current, tabs.length)];
  e.preventDefault();
  next.focus();
  next.click();
}

export const tabStop = (selected: boolean): number => (selected ? 0 : -1);
