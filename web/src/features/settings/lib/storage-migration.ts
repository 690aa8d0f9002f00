// The clip-editor storage migration: a backend job polled every 500 ms while it runs, and
// what its end means for the path field and the configuration.
import type { MigrationJob } from "../../../lib/api/settings";

export type { MigrationJob } from "../../../lib/api/settings";

export const MIGRATION_POLL_MS = 500;
const RUNNING = new Set(["queued", "running", "cancelling"]);

export function isJobRunning(job: MigrationJob | null | undefined): boolean {
  return Boolean(job && RUNNING.has(String(job.status)));
}

export interface MigrationOutcome {
  tone: "ok" | "warn" | "error";
  // A dictionary key, or the backend's own text.
  key?: string;
  text?: string;
  fieldPath: string;
  // The new storage folder to record in both configuration copies; absent when unchanged.
  configPath?: string;
}

export function migrationOutcome(job: MigrationJob, oldPath: string, destination: string): MigrationOutcome {
  if (job.status === "cancelled") {
    return { tone: "warn", ...(job.error ? { text: job.error } : { key: "settings.sniplineStorageCancelled" }), fieldPath: job.path || oldPath || destination };
  }
  if (job.status !== "done") {
    return { tone: "error", ...(job.error ? { text: job.error } : { key: "settings.sniplineStorageFailed" }), fieldPath: oldPath || destination };
  }
  const path = job.path || destination;
  return { tone: job.warning ? "warn" : "ok", ...(job.warning ? { text: job.warning } : { key: "settings.sniplineStorageSuccess" }), fieldPath: path, configPath: path };
}

export async function followMigration(
  first: MigrationJob,
  poll: (jobId: string) => Promise<MigrationJob>,
  onJob: (job: MigrationJob) => void,
  wait: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
  stillWanted: () => boolean = () => true,
): Promise<MigrationJob> {
  let job = first;
  onJob(job);
  while (isJobRunning(job) && job.job_id && stillWanted()) {
    await wait(MIGRATION_POLL_MS);
    if (!stillWanted()) break;
    job = await poll(job.job_id);
    onJob(job);
  }
  return job;
}
