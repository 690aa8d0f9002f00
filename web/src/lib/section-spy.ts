// Section navigation of a scrolling form: a chosen section's top lands 16 px below the
// container's top, and a scroll spy marks the current section; after a programmatic scroll
// the spy rests for 1500 ms unless the user scrolls by hand or scrolling ends.
export const SCROLL_OFFSET_PX = 16;
export const SPY_LINE_PX = 96;
export const SPY_SUSPEND_MS = 1500;

// The section the spy marks, from the sections' tops relative to the container's top: the last
// whose top is at most 96 px down, or, scrolled to the end, the last whose top is visible.
export function spySection(tops: { id: string; top: number }[], viewHeight: number, atEnd: boolean): string | null {
  if (tops.length === 0) return null;
  if (atEnd) {
    const visible = tops.filter((s) => s.top < viewHeight);
    if (visible.length) return visible[visible.length - 1].id;
  }
  let current: string | null = tops[0].id;
  for (const s of tops) if (s.top <= SPY_LINE_PX) current = s.id;
  return current;
}
