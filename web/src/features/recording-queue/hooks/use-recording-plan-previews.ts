// Backend previews of the segments of round compilations and grouped replays: at most four
// requests at a time, newer rounds cancel older ones, successes kept in a small cache.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { apiClient, RECORDING_PLAN_TIMEOUT_MS } from "../../../lib/api-client";
import { readRecordingPlan } from "../../../lib/api/recording";
import type { Pacing } from "../lib/pacing";
import { needsPlanPreview, type PlanPreview, type RecordingPlan } from "../lib/queue-estimates";
import { buildRecordingRequests } from "../lib/recording-requests";
import type { QueueItem } from "../stores/use-recording-queue-store";

const CACHE_LIMIT = 64;
const WORKERS = 4;

export class PlanCache {
  private readonly map = new Map<string, RecordingPlan>();
  get(key: string) {
    return this.map.get(key);
  }
  set(key: string, plan: RecordingPlan) {
    this.map.delete(key);
    this.map.set(key, plan);
    while (this.map.size > CACHE_LIMIT) this.map.delete(this.map.keys().next().value as string);
  }
  get size() {
    return this.map.size;
  }
}

interface Entry {
  itemId: string;
  key: string;
  body?: unknown;
  errorKey?: string;
}

export function planEntries(queue: QueueItem[], pacing: Pacing, sources: { uploadedDemos: unknown[]; parsedMatches: unknown[]; libraryItems: unknown[] }): Entry[] {
  return queue.filter(needsPlanPreview).map((item) => {
    try {
      const [request] = buildRecordingRequests([item], pacing, sources);
      if (!request) return { itemId: item.id, key: `none:${item.id}`, errorKey: "ftd.errorNoWindows" };
      const body = { ...request, request_id: "round-preview" };
      return { itemId: item.id, key: JSON.stringify(body), body };
    } catch (error) {
      const msg = (error as Error)?.message;
      return { itemId: item.id, key: `error:${item.id}:${msg}`, errorKey: typeof msg === "string" && msg.startsWith("ftd.") ? msg : "ftd.errorNoWindows" };
    }
  });
}

export function useRecordingPlanPreviews(queue: QueueItem[], pacing: Pacing, uploadedDemos: unknown[], parsedMatches: unknown[], libraryItems: unknown[]) {
  const cache = useRef(new PlanCache());
  const [results, setResults] = useState<Record<string, PlanPreview>>({});
  const [retryCounter, setRetryCounter] = useState(0);
  const entries = useMemo(() => planEntries(queue, pacing, { uploadedDemos, parsedMatches, libraryItems }), [queue, pacing, uploadedDemos, parsedMatches, libraryItems]);
  const keySet = entries.map((e) => e.key).join("\u0000");

  useEffect(() => {
    const controller = new AbortController();
    setResults({});
    const pending = entries.filter((e) => e.body !== undefined);
    let next = 0;
    const worker = async () => {
      while (next < pending.length && !controller.signal.aborted) {
        const entry = pending[next++];
        const cached = cache.current.get(entry.key);
        let result: PlanPreview;
        if (cached) result = { status: "ready", plan: cached };
        else {
          try {
            const { data } = await apiClient.post("recording/plan", entry.body, { timeout: RECORDING_PLAN_TIMEOUT_MS, signal: controller.signal });
            const plan = readRecordingPlan(data);
            if (!plan) throw new Error("invalid plan");
            cache.current.set(entry.key, plan);
            result = { status: "ready", plan };
          } catch {
            result = { status: "error", errorKey: "ftd.planFailed" };
          }
        }
        if (controller.signal.aborted) return;
        setResults((r) => ({ ...r, [entry.key]: result }));
      }
    };
    for (let i = 0; i < Math.min(WORKERS, pending.length); i += 1) void worker();
    return () => controller.abort();
    // the entries are compared by their request keys: a rebuilt list asking the same plans must
    // not abort and restart the previews
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keySet, retryCounter]);

  const retry = useCallback(() => setRetryCounter((n) => n + 1), []);
  const byItem: Record<string, PlanPreview> = {};
  for (const e of entries) {
    if (e.errorKey) byItem[e.itemId] = { status: "error", errorKey: e.errorKey, retry };
    else {
      const stored = results[e.key];
      const cached = cache.current.get(e.key);
      byItem[e.itemId] = stored ? { ...stored, retry } : cached ? { status: "ready", plan: cached, retry } : { status: "loading", retry };
    }
  }
  return byItem;
}
