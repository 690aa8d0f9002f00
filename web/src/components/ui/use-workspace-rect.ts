// The place of the page area (the frame's workspace, beside the sidebar and below the title
// bar) in the window, followed as the window or the sidebar changes size: what must cover the
// page alone is laid over it.
import { useLayoutEffect, useState } from "react";

export interface AreaRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const WORKSPACE_SELECTOR = '[data-testid="app-workspace"]';

// Nothing when `active` is false or there is no workspace (a page shown outside the frame).
export function useWorkspaceRect(active: boolean): AreaRect | null {
  const [rect, setRect] = useState<AreaRect | null>(null);
  useLayoutEffect(() => {
    if (!active) return;
    const workspace = document.querySelector<HTMLElement>(WORKSPACE_SELECTOR);
    if (!workspace) return;
    const measure = () => {
      const r = workspace.getBoundingClientRect();
      setRect({ left: r.left, top: r.top, width: r.width, height: r.height });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(workspace);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [active]);
  return active ? rect : null;
}
