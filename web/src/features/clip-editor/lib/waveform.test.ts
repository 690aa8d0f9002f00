import { describe, expect, it, vi } from "vitest";
import { barCount, tileRange, tileWidth, WaveformCache, waveformBars, waveformPath, waveformRequestUrl } from "./waveform";

describe("waveform tiles", () => {
  it("covers the visible span with at most 24 tiles of 768 px", () => {
    expect(tileRange(0, 10, 0, 44)).toEqual([0]);
    expect(tileRange(20, 40, 0, 88)).toEqual([2, 3, 4]);
    expect(tileRange(0, 1000, 0, 352)).toHaveLength(24);
    expect(tileWidth(1, 20, 44)).toBe(112);
    expect([barCount(10), barCount(768), barCount(3000)]).toEqual([16, 256, 512]);
  });

  it.each([
    ["http://127.0.0.1:19871/api/snipline/assets/7/stream?preview=v2", "/snipline/assets/7/waveform"],
    ["/api/recorded-clips/3/stream", "/recorded-clips/3/waveform"],
    ["http://127.0.0.1:19871/api/snipline/assets/7/preview/audio", null],
    [null, null],
  ])("waveform of %s", (stream, path) => {
    expect(waveformPath(stream)).toBe(path);
  });

  it("asks for clamped buckets and rounded times, and leaves out an end not after the start", () => {
    expect(waveformRequestUrl("/w", 600, 1.23456789, 2)).toBe("/w?buckets=512&start_sec=1.234568&end_sec=2");
    expect(waveformRequestUrl("/w", 4, 3, 3)).toBe("/w?buckets=8&start_sec=3");
  });

  it("groups peaks into bars relative to the loudest group", () => {
    expect(waveformBars({ peaks: [] }, 8)).toEqual(new Array(8).fill(0.08));
    const bars = waveformBars({ peaks: [0.1, -0.5, 0, 0, 0.25, 0.25, 0.01, 0, 0, 0, 0, 0, 0, 0, 0, 0] }, 8);
    expect(bars.slice(0, 4)).toEqual([1, 0.08, 0.5, 0.08]);
    expect(bars).toHaveLength(8);
  });

  it("shares one request per tile, serialises a source and drops tiles no longer shown", async () => {
    const order: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const fetcher = vi.fn(async (url: string) => {
      order.push(url);
      if (url === "a") await gate;
      if (url === "bad") throw new Error("waveform fetch failed");
      return { peaks: [1], start_sec: 0, end_sec: 1 };
    });
    const cache = new WaveformCache(fetcher, 2);
    const first = cache.load("s", "a");
    const again = cache.load("s", "a");
    const second = cache.load("s", "b");
    const gone = cache.load("s", "c", () => false);
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toEqual(["a"]);
    release();
    await Promise.all([first, again, second]);
    await expect(gone).rejects.toThrow("waveform tile no longer visible");
    expect(fetcher).toHaveBeenCalledTimes(2);
    await expect(cache.load("t", "bad")).rejects.toThrow("waveform fetch failed");
    await cache.load("t", "d");
    expect(cache.size).toBe(2);
    expect(cache.peek("s|a")).toBeUndefined();
  });
});
