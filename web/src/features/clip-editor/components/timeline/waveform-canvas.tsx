// One waveform tile drawn on a canvas from the backend's peaks.
import { useEffect, useRef, useState } from "react";
import type { TimelineClip } from "../../lib/project-body";
import { clamp, numberOr } from "../../../../lib/numbers";
import { sourceTimeAt } from "../../lib/clip-timing";
import { sniplineApi } from "../../api/snipline-api";
import { barCount, type WaveformAnswer, WaveformCache, waveformBars, waveformPath, waveformRequestUrl } from "../../lib/waveform";

// The page's one cache of waveform tiles.
const sharedWaveformCache = new WaveformCache((url) => sniplineApi.getWaveform(url));

export interface WaveformCanvasProps {
  clip: TimelineClip;
  streamUrl: string | null;
  // Source seconds the tile shows; with `bars` the bar count is fixed, else it follows the width.
  spanStart: number;
  spanEnd: number;
  bars?: number;
  barTimes?: number[];
  visible?: () => boolean;
  style?: React.CSSProperties;
}

export function WaveformCanvas({ clip, streamUrl, spanStart, spanEnd, bars, barTimes, visible, style }: WaveformCanvasProps) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const [width, setWidth] = useState(0);
  const [answer, setAnswer] = useState<WaveformAnswer | null>(null);
  const [loading, setLoading] = useState(false);
  const n = bars ?? barCount(width || 240);
  const path = waveformPath(streamUrl);
  const url = path ? waveformRequestUrl(path, n, spanStart, spanEnd) : null;
  useEffect(() => {
    const el = canvas.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    setWidth(el.clientWidth);
    return () => ro.disconnect();
  }, []);
  useEffect(() => {
    if (!url || !path) return;
    let live = true;
    setLoading(true);
    sharedWaveformCache
      .load(path, url, () => live && (visible ? visible() : true))
      .then((a) => live && setAnswer(a))
      .catch(() => live && setAnswer(null))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [url, path]);
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const ratio = clamp(window.devicePixelRatio || 1, 1, 2);
    const w = el.clientWidth;
    const h = el.clientHeight;
    el.width = Math.max(1, Math.round(w * ratio));
    el.height = Math.max(1, Math.round(h * ratio));
    const ctx = el.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    const values = waveformBars(answer, n, barTimes);
    const color = getComputedStyle(el).color || "#f59e0b";
    ctx.fillStyle = color;
    ctx.globalAlpha = 0.68;
    const slot = w / values.length;
    const barW = clamp(slot * 0.68, 1, 3);
    values.forEach((v, i) => {
      const bh = Math.max(2, v * Math.max(2, h - 4));
      ctx.fillRect(i * slot + (slot - barW) / 2, (h - bh) / 2, barW, bh);
    });
  }, [answer, n, width, barTimes]);
  return (
    <canvas
      ref={canvas}
      className="snipline-waveform"
      aria-label="音频波形"
      aria-busy={loading}
      data-waveform-buckets={n}
      data-waveform-start-sec={Math.round(spanStart * 1e6) / 1e6}
      data-waveform-end-sec={Math.round(spanEnd * 1e6) / 1e6}
      style={style}
      data-clip-id={String(clip.id)}
    />
  );
}

// Per-bar source times of a tile: the source time at each bar's centre, mirrored for reversed clips.
export function tileBarTimes(clip: TimelineClip, tileStartLocal: number, tileSeconds: number, bars: number): number[] {
  const trimIn = numberOr(clip.trim_in, 0);
  return Array.from({ length: bars }, (_, i) => {
    const local = tileStartLocal + ((i + 0.5) / bars) * tileSeconds;
    const src = sourceTimeAt(clip, local);
    return clip.reverse === true ? trimIn + (sourceTimeAt(clip, Infinity) - src) : src;
  });
}
