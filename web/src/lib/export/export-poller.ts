// Follows one export job: fetches it at once and then every second until it reaches a final status.
// A failed read ends the following unless `onReadFailed` answers when to read again.
import type { ExportJob } from "./export-job";

export const FINAL_STATUSES = new Set(["done", "cancelled", "error", "interrupted"]);

export interface ExportPollerOptions {
  fetchJob(id: string | number): Promise<ExportJob>;
  onJob(job: ExportJob): void;
  onFinal(job: ExportJob): void;
  onFetchError(error: unknown): void;
  // A read failed for the `failures`-th time in a row: milliseconds until the next read, or null to
  // stop and report the error. A read that succeeds again resets the count.
  onReadFailed?(error: unknown, failures: number): number | null;
  intervalMs?: number;
}

export function createExportPoller({ fetchJob, onJob, onFinal, onFetchError, onReadFailed, intervalMs = 1000 }: ExportPollerOptions) {
  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    generation += 1;
    if (timer) clearTimeout(timer);
    timer = null;
  };
  const start = (id: string | number) => {
    stop();
    const gen = generation;
    let failures = 0;
    const tick = async () => {
      if (gen !== generation) return;
      try {
        const job = await fetchJob(id);
        if (gen !== generation) return;
        failures = 0;
        if (FINAL_STATUSES.has(String(job?.status))) {
          stop();
          onFinal(job);
          return;
        }
        onJob(job);
      } catch (error) {
        if (gen !== generation) return;
        failures += 1;
        const delay = onReadFailed?.(error, failures) ?? null;
        if (delay === null) {
          stop();
          onFetchError(error);
        } else timer = setTimeout(tick, delay);
        return;
      }
      timer = setTimeout(tick, intervalMs);
    };
    void tick();
  };
  return { start, stop };
}
