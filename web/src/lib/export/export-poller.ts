// Follows one export job: fetches it at once and then every second until it reaches a final status.
import type { ExportJob } from "./export-job";

export const FINAL_STATUSES = new Set(["done", "cancelled", "error", "interrupted"]);

export interface ExportPollerOptions {
  fetchJob(id: string | number): Promise<ExportJob>;
  onJob(job: ExportJob): void;
  onFinal(job: ExportJob): void;
  onFetchError(error: unknown): void;
  intervalMs?: number;
}

export function createExportPoller({ fetchJob, onJob, onFinal, onFetchError, intervalMs = 1000 }: ExportPollerOptions) {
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
    const tick = async () => {
      if (gen !== generation) return;
      try {
        const job = await fetchJob(id);
        if (gen !== generation) return;
        if (FINAL_STATUSES.has(String(job?.status))) {
          stop();
          onFinal(job);
          return;
        }
        onJob(job);
      } catch (error) {
        if (gen !== generation) return;
        stop();
        onFetchError(error);
        return;
      }
      timer = setTimeout(tick, intervalMs);
    };
    void tick();
  };
  return { start, stop };
}
