// The request cycle of one segmented preview source: the interactive request for the segment at
// the source time, a prefetch of the next one and, while paused, a background warm-up of the
// rest. A generation counter drops answers of superseded cycles.
import type { PreviewAnswer } from "../api/snipline-api";
import { SegmentCache, type SegmentEntry, segmentCovers, segmentIndexAt, segmentStep, warmupOrder } from "./segment-cache";

export interface PreviewInputs {
  assetId: string | number | null;
  directStreamUrl: string | null;
  enabled: boolean;
  isPlaying: boolean;
  segmentStepSec?: number;
  sourceDurationSec?: number;
  sourceTime: number;
}

export interface PreviewState {
  streamUrl: string | null;
  mediaTimeOffset: number;
  segmented: boolean;
  pending: boolean;
  status: string;
  error: string;
  preloadStreamUrl: string | null;
}

export type RequestPreview = (args: { assetId: unknown; timeSec: number; lookAheadSec: number; priority: "interactive" | "prefetch"; retry: boolean; signal: AbortSignal }) => Promise<PreviewAnswer>;

interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const isCancel = (e: unknown) => {
  const err = e as { name?: string; code?: string } | null;
  return err?.name === "AbortError" || err?.name === "CanceledError" || err?.code === "ERR_CANCELED";
};

function failureText(error: unknown): string {
  const e = error as { response?: { data?: { detail?: unknown } }; message?: string } | null;
  const detail = e?.response?.data?.detail;
  if (typeof detail === "string" && detail.trim()) return detail;
  if (detail && typeof detail === "object" && typeof (detail as { message?: unknown }).message === "string") return (detail as { message: string }).message;
  if (e?.message) return e.message;
  return "无法生成分段预览";
}

export const sharedSegmentCache = new SegmentCache();

export class SegmentedPreviewController {
  private inputs: PreviewInputs | null = null;
  private generation = 0;
  private retryCount = 0;
  private current: SegmentEntry | null = null;
  private prefetched: SegmentEntry | null = null;
  private requestState = "idle";
  private errorText = "";
  private handles = new Set<unknown>();
  private controllers = new Set<AbortController>();
  private foregroundKey = "";
  private prefetchIndex: number | null = null;
  private warmupKey = "";

  constructor(
    private request: RequestPreview,
    private onChange: (state: PreviewState) => void,
    private cache: SegmentCache = sharedSegmentCache,
    private timers: Timers = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
  ) {}

  update(next: PreviewInputs) {
    const prev = this.inputs;
    this.inputs = next;
    if (!prev || prev.assetId !== next.assetId || prev.directStreamUrl !== next.directStreamUrl || prev.enabled !== next.enabled) this.reset();
    if (!next.enabled) return this.emit();
    const step = this.step();
    const index = segmentIndexAt(next.sourceTime, step);
    const key = `${index}|${next.isPlaying}|${next.assetId}|${step}|${this.retryCount}`;
    if (key !== this.foregroundKey) {
      this.foregroundKey = key;
      this.startForeground(index);
    }
    this.maybePrefetch();
    this.maybeWarmup();
    this.emit();
  }

  retry() {
    this.retryCount += 1;
    this.abortAll();
    this.foregroundKey = "";
    if (this.inputs) this.update(this.inputs);
  }

  dispose() {
    this.generation += 1;
    this.abortAll();
  }

  state(): PreviewState {
    const i = this.inputs;
    if (!i || !i.enabled) {
      return { streamUrl: i?.directStreamUrl ?? null, mediaTimeOffset: 0, segmented: false, pending: false, status: "direct", error: "", preloadStreamUrl: null };
    }
    const entry = this.current && segmentCovers(this.current, i.sourceTime) ? this.current : null;
    return {
      streamUrl: entry?.url ?? this.current?.url ?? null,
      mediaTimeOffset: entry?.startSec ?? this.current?.startSec ?? 0,
      segmented: true,
      pending: !entry,
      status: entry ? "ready" : this.requestState,
      error: this.errorText,
      preloadStreamUrl: this.prefetched?.url ?? null,
    };
  }

  private step() {
    return segmentStep(this.inputs?.segmentStepSec);
  }

  private emit() {
    this.onChange(this.state());
  }

  private reset() {
    this.generation += 1;
    this.abortAll();
    this.current = null;
    this.prefetched = null;
    this.retryCount = 0;
    this.requestState = "idle";
    this.errorText = "";
    this.foregroundKey = "";
    this.prefetchIndex = null;
    this.warmupKey = "";
  }

  private abortAll() {
    for (const h of this.handles) this.timers.clearTimeout(h);
    this.handles.clear();
    for (const c of this.controllers) c.abort();
    this.controllers.clear();
  }

  private later(ms: number, fn: () => void) {
    const h = this.timers.setTimeout(() => {
      this.handles.delete(h);
      fn();
    }, ms);
    this.handles.add(h);
  }

  private async call(index: number, lookAheadSec: number, priority: "interactive" | "prefetch", retry: boolean) {
    const controller = new AbortController();
    this.controllers.add(controller);
    try {
      return await this.request({ assetId: this.inputs!.assetId, timeSec: index * this.step(), lookAheadSec, priority, retry, signal: controller.signal });
    } finally {
      this.controllers.delete(controller);
    }
  }

  private cacheKey(index: number) {
    return SegmentCache.key(this.inputs!.assetId, this.inputs!.directStreamUrl, index);
  }

  private entryFrom(answer: PreviewAnswer, index: number): SegmentEntry | null {
    if (answer.status !== "ready" || !answer.segment_url) return null;
    const segmentIndex = Number.isFinite(Number(answer.requested_segment)) ? Number(answer.requested_segment) : index;
    return {
      assetId: String(this.inputs!.assetId),
      segmentIndex,
      startSec: Math.max(0, Number(answer.segment_start_sec) || 0),
      endSec: Math.max(0, Number(answer.segment_end_sec) || 0),
      url: String(answer.segment_url),
    };
  }

  private startForeground(index: number) {
    // A new foreground cycle cancels the pending one; cached segments stay.
    for (const h of this.handles) this.timers.clearTimeout(h);
    this.handles.clear();
    for (const c of this.controllers) c.abort();
    this.controllers.clear();
    this.generation += 1;
    this.warmupKey = "";
    this.prefetchIndex = null;
    const gen = this.generation;
    const cached = this.cache.get(this.cacheKey(index)) ?? (this.prefetched?.segmentIndex === index ? this.prefetched : undefined);
    if (cached) {
      this.current = cached;
      this.requestState = "ready";
      return;
    }
    const send = async () => {
      if (gen !== this.generation || !this.inputs?.enabled) return;
      try {
        const answer = await this.call(index, 12, "interactive", this.retryCount > 0);
        if (gen !== this.generation) return;
        const entry = this.entryFrom(answer, index);
        if (entry) {
          this.cache.set(this.cacheKey(index), entry);
          this.current = entry;
          this.requestState = "ready";
          this.errorText = "";
          this.maybePrefetch();
          this.maybeWarmup();
        } else if (answer.status === "failed") {
          this.requestState = "failed";
          this.errorText = answer.error || "分段预览生成失败";
        } else {
          this.requestState = answer.status || "queued";
          this.later(250, send);
        }
      } catch (error) {
        if (gen !== this.generation || isCancel(error)) return;
        this.requestState = "failed";
        this.errorText = failureText(error);
      }
      this.emit();
    };
    this.later(this.inputs!.isPlaying ? 0 : 160, send);
  }

  private maybePrefetch() {
    const i = this.inputs;
    if (!i?.enabled || !this.current) return;
    const index = segmentIndexAt(i.sourceTime, this.step());
    if (this.current.segmentIndex !== index) return;
    const next = index + 1;
    if (this.prefetchIndex === next) return;
    this.prefetchIndex = next;
    const cached = this.cache.get(this.cacheKey(next));
    if (cached) {
      this.prefetched = cached;
      return;
    }
    const gen = this.generation;
    const ask = async () => {
      if (gen !== this.generation) return;
      try {
        const answer = await this.call(next, 12, "prefetch", false);
        if (gen !== this.generation) return;
        const entry = this.entryFrom(answer, next);
        if (entry && entry.segmentIndex === next) {
          this.cache.set(this.cacheKey(next), entry);
          this.prefetched = entry;
          this.emit();
        } else if (answer.status !== "failed" && !entry) this.later(400, ask);
      } catch {
        // a failed prefetch stays silent
      }
    };
    this.later(120, ask);
  }

  private maybeWarmup() {
    const i = this.inputs;
    if (!i?.enabled || i.isPlaying || !this.current || !segmentCovers(this.current, i.sourceTime)) return;
    const duration = Number(i.sourceDurationSec) || 0;
    if (!(duration > 0)) return;
    const step = this.step();
    const index = segmentIndexAt(i.sourceTime, step);
    const key = `${index}|${duration}`;
    if (this.warmupKey === key) return;
    this.warmupKey = key;
    const order = warmupOrder(index, step, duration);
    const gen = this.generation;
    let position = 0;
    const nextSegment = async () => {
      if (gen !== this.generation || position >= order.length) return;
      const segment = order[position];
      if (this.cache.get(this.cacheKey(segment))) {
        position += 1;
        return nextSegment();
      }
      try {
        const answer = await this.call(segment, 0, "prefetch", false);
        if (gen !== this.generation) return;
        const entry = this.entryFrom(answer, segment);
        if (entry) this.cache.set(this.cacheKey(segment), entry);
        if (entry || answer.status === "failed") {
          position += 1;
          this.later(750, nextSegment);
        } else this.later(500, nextSegment);
      } catch (error) {
        if (gen !== this.generation || isCancel(error)) return;
        this.later(1500, nextSegment);
      }
    };
    this.later(3000, nextSegment);
  }
}
