// Preview segments already made in this page's lifetime, keyed by asset, direct address and index.
export interface SegmentEntry {
  assetId: string;
  segmentIndex: number;
  startSec: number;
  endSec: number;
  url: string;
}

export const SEGMENT_CACHE_LIMIT = 128;

export class SegmentCache {
  private map = new Map<string, SegmentEntry>();
  constructor(private limit = SEGMENT_CACHE_LIMIT) {}
  static key(assetId: unknown, directUrl: unknown, index: number) {
    return `${assetId}|${directUrl}|${index}`;
  }
  get(key: string) {
    return this.map.get(key);
  }
  // Inserting makes the entry the newest; reading does not refresh it.
  set(key: string, entry: SegmentEntry) {
    this.map.delete(key);
    this.map.set(key, entry);
    while (this.map.size > this.limit) this.map.delete(this.map.keys().next().value!);
  }
  get size() {
    return this.map.size;
  }
}

export const segmentStep = (segmentStepSec: unknown) => {
  const n = Number(segmentStepSec);
  return Math.max(0.25, Number.isFinite(n) && n > 0 ? n : 4);
};
export const segmentIndexAt = (time: number, step: number) => Math.floor(Math.max(0, time) / step);
export const segmentCovers = (entry: { startSec: number; endSec: number }, time: number) => entry.startSec - 0.02 <= time && time <= entry.endSec - 0.02;

// The order the background warm-up asks for segments in: from a few segments ahead, wrapping
// around over all of them, the current one included.
export function warmupOrder(currentIndex: number, step: number, durationSec: number, lookAheadSec = 12): number[] {
  const count = Math.ceil(durationSec / step);
  if (!(count > 0)) return [];
  const first = currentIndex + Math.max(1, Math.ceil(lookAheadSec / step) + 1);
  return Array.from({ length: count }, (_, i) => (((first + i) % count) + count) % count);
}
