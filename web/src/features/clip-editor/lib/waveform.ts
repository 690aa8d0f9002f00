// Waveform tiles of audio blocks: which tiles a block needs, the request of a tile, the shared
// tile cache and the bar heights drawn from the backend's peaks.
import type { WaveformAnswer } from "../../../lib/api/snipline";
import { clamp, numberOr } from "../../../lib/numbers";

export const TILE_WIDTH = 768;
export const MAX_TILES = 24;
export const CACHE_TILES = 256;

export function tileRange(spanStart: number, spanEnd: number, clipStart: number, pps: number): number[] {
  const first = Math.floor(((spanStart - clipStart) * pps) / TILE_WIDTH);
  const last = Math.floor(Math.max(0, (spanEnd - clipStart) * pps - 0.001) / TILE_WIDTH);
  const out: number[] = [];
  for (let k = Math.max(0, first); k <= last && out.length < MAX_TILES; k += 1) out.push(k);
  return out;
}

export const tileWidth = (k: number, clipDurationSec: number, pps: number) => Math.max(1, Math.min(TILE_WIDTH, clipDurationSec * pps - TILE_WIDTH * k));
export const barCount = (width: number) => clamp(Math.ceil(width / 3), 16, 512);

// The waveform path (under the API client's "/api") of a stream address, or null for addresses that have none.
export function waveformPath(streamUrl: string | null | undefined): string | null {
  if (!streamUrl) return null;
  let url: URL;
  try {
    url = new URL(streamUrl, "http://local.invalid");
  } catch {
    return null;
  }
  if (!/^\/api\/snipline\/assets\/[^/]+\/stream$/.test(url.pathname) && !/^\/api\/recorded-clips\/[^/]+\/stream$/.test(url.pathname)) return null;
  return url.pathname.replace(/^\/api/, "").replace(/\/stream$/, "/waveform");
}

const r6 = (n: number) => String(Math.round(n * 1e6) / 1e6);

export function waveformRequestUrl(path: string, bars: number, startSec: number, endSec: number): string {
  const q = new URLSearchParams({ buckets: String(clamp(Math.round(bars), 8, 512)), start_sec: r6(startSec) });
  if (endSec > startSec) q.set("end_sec", r6(endSec));
  return `${path}?${q.toString()}`;
}

export type { WaveformAnswer } from "../../../lib/api/snipline";

// Bar heights in [0.08, 1] from the peaks; with per-bar source times each bar takes the largest
// peak between the midpoints to its neighbours.
export function waveformBars(answer: WaveformAnswer | null, bars: number, barTimes?: number[]): number[] {
  const n = clamp(Math.floor(bars), 8, 512);
  const peaks = (answer?.peaks ?? []).map((p) => Math.abs(numberOr(p, 0)));
  if (!peaks.length) return new Array(n).fill(0.08);
  if (barTimes && barTimes.length === n && answer && Number.isFinite(answer.start_sec) && Number.isFinite(answer.end_sec) && answer.end_sec! > answer.start_sec!) {
    const s0 = answer.start_sec!;
    const span = answer.end_sec! - s0;
    const max = Math.max(0.0001, ...peaks);
    const idx = (t: number) => clamp(Math.round(((t - s0) / span) * (peaks.length - 1)), 0, peaks.length - 1);
    return barTimes.map((t, i) => {
      const lo = i > 0 ? (barTimes[i - 1] + t) / 2 : t;
      const hi = i < n - 1 ? (t + barTimes[i + 1]) / 2 : t;
      const [a, b] = [idx(Math.min(lo, hi)), idx(Math.max(lo, hi))];
      let v = 0;
      for (let j = a; j <= b; j += 1) v = Math.max(v, peaks[j]);
      return Math.max(0.08, Math.min(1, v / max));
    });
  }
  const size = Math.ceil(peaks.length / n);
  const groups: number[] = [];
  for (let i = 0; i < n; i += 1) {
    let v = 0;
    for (let j = i * size; j < Math.min(peaks.length, (i + 1) * size); j += 1) v = Math.max(v, peaks[j]);
    groups.push(v);
  }
  const max = Math.max(0.0001, ...groups);
  return groups.map((v) => clamp(v / max, 0.08, 1));
}

// One tile's answer through the interface's HTTP client.
type Fetcher = (url: string) => Promise<WaveformAnswer>;

// Tile answers by source and address: 256 entries, least recently used evicted; one request per
// key at a time, and requests of one source one after another.
export class WaveformCache {
  private entries = new Map<string, WaveformAnswer>();
  private inflight = new Map<string, Promise<WaveformAnswer>>();
  private queues = new Map<string, Promise<unknown>>();
  constructor(private fetcher: Fetcher, private limit = CACHE_TILES) {}

  peek(key: string): WaveformAnswer | undefined {
    const hit = this.entries.get(key);
    if (hit) {
      this.entries.delete(key);
      this.entries.set(key, hit);
    }
    return hit;
  }

  get size() {
    return this.entries.size;
  }

  load(source: string, url: string, stillWanted: () => boolean = () => true): Promise<WaveformAnswer> {
    const key = `${source}|${url}`;
    const hit = this.peek(key);
    if (hit) return Promise.resolve(hit);
    const running = this.inflight.get(key);
    if (running) return running;
    const previous = this.queues.get(source) ?? Promise.resolve();
    const job = previous
      .catch(() => undefined)
      .then(async () => {
        if (!stillWanted()) throw new Error("waveform tile no longer visible");
        const answer = await this.fetcher(url);
        this.entries.set(key, answer);
        while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value as string);
        return answer;
      })
      .finally(() => this.inflight.delete(key));
    this.inflight.set(key, job);
    this.queues.set(source, job);
    return job;
  }
}
