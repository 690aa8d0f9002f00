import { describe, expect, it } from "vitest";
import { followMigration, migrationOutcome, type MigrationJob } from "./storage-migration";

describe("storage migration", () => {
  it("polls while queued, running or cancelling and stops at the end state", async () => {
    const answers: MigrationJob[] = [
      { job_id: "j1", status: "running", progress: 0.5 },
      { job_id: "j1", status: "cancelling" },
      { job_id: "j1", status: "cancelled", path: "D:\\Old" },
    ];
    const polled: string[] = [];
    const seen: (string | undefined)[] = [];
    const waits: number[] = [];
    const end = await followMigration(
      { job_id: "j1", status: "queued" },
      async (id) => {
        polled.push(id);
        return answers.shift()!;
      },
      (job) => seen.push(job.status),
      async (ms) => void waits.push(ms),
    );
    expect(end.status).toBe("cancelled");
    expect(seen).toEqual(["queued", "running", "cancelling", "cancelled"]);
    expect(polled).toEqual(["j1", "j1", "j1"]);
    expect(waits).toEqual([500, 500, 500]);
  });

  it.each([
    ["cancelled keeps the old path and warns", { status: "cancelled" }, { tone: "warn", key: "settings.sniplineStorageCancelled", fieldPath: "C:\\Old" }],
    ["cancelled with the job's path", { status: "cancelled", path: "C:\\Back", error: "stopped by you" }, { tone: "warn", text: "stopped by you", fieldPath: "C:\\Back" }],
    ["failed", { status: "failed", error: "disk full" }, { tone: "error", text: "disk full", fieldPath: "C:\\Old" }],
    ["an unknown status fails", { status: "weird" }, { tone: "error", key: "settings.sniplineStorageFailed" }],
    ["done takes the job's path", { status: "done", path: "E:\\New2" }, { tone: "ok", key: "settings.sniplineStorageSuccess", fieldPath: "E:\\New2", configPath: "E:\\New2" }],
    ["done with a warning", { status: "done", warning: "some files stayed" }, { tone: "warn", text: "some files stayed", configPath: "E:\\New" }],
  ])("%s", (_n, job, expected) => {
    const outcome = migrationOutcome(job, "C:\\Old", "E:\\New");
    expect(outcome).toMatchObject(expected);
    if (job.status !== "done") expect(outcome.configPath).toBeUndefined();
  });
});
