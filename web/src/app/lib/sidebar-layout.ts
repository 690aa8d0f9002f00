// Stored sidebar layout: collapsed flag and width clamped to 184-340 px.
export const SIDEBAR_MIN = 184;
export const SIDEBAR_MAX = 340;
export const SIDEBAR_DEFAULT = 224;
export const SIDEBAR_COLLAPSED = 56;
export const SIDEBAR_KEY_STEP = 16;

export interface SidebarLayout {
  collapsed: boolean;
  width: number;
}

export function clampSidebarWidth(width: number): number {
  return Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, Math.round(width)));
}

export function readSidebarLayout(text: string | null): SidebarLayout {
  if (text === null) return { collapsed: false, width: SIDEBAR_DEFAULT };
  try {
    const value = JSON.parse(text) as { collapsed?: unknown; width?: unknown } | null;
    const width = typeof value?.width === "number" && Number.isFinite(value.width) ? value.width : SIDEBAR_DEFAULT;
    return { collapsed: value?.collapsed === true, width: clampSidebarWidth(width) };
  } catch {
    return { collapsed: false, width: SIDEBAR_DEFAULT };
  }
}

export function sidebarKeyWidth(key: string, width: number): number | null {
  switch (key) {
    case "ArrowLeft":
      return clampSidebarWidth(width - SIDEBAR_KEY_STEP);
    case "ArrowRight":
      return clampSidebarWidth(width + SIDEBAR_KEY_STEP);
    case "Home":
      return SIDEBAR_MIN;
    case "End":
      return SIDEBAR_MAX;
    default:
      return null;
  }
}
