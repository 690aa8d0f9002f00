import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createExportPoller } from "./export-poller";
import type { ExportJob } from "./export-job";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// A poller over scripted reads: a job to answer, or an error to throw.
function scripted(reads: (ExportJob | Error)[], onReadFailed?: (error: unknown, failures: number) => number | null) {
  const seen: string[] = [];
  const fetchJob = vi.fn(async () => {
    const next = reads.shift() ?? reads[reads.length - 1];
    if (next instanceof Error) throw next;
    return next;
  });
  const poller = createExportPoller({
    fetchJob,
    onJob: (job) => seen.push(`job ${job.status}`),
    onFinal: (job) => seen.push(`final ${job.status}`),
    onFetchError: (error) => seen.push(`error ${(error as Error).message}`),
    onReadFailed: onReadFailed && ((error, failures) => (seen.push(`failed ${failures}`), onReadFailed(error, failures))),
  });
  return { poller, seen, fetchJob };
}

describe("export poller", () => {
  it("stops at the first failed read unless told to read again", async () => {
    const { poller, seen } = scripted([{ status: "running" }, new Error("gone"), { status: "done" }]);
    poller.start("e1");
    await vi.advanceTimersByTimeAsync(5000);
    expect(seen).toEqual(["job running", "error gone"]);
  });

  it("reads again after failed reads, counting them anew after an answer, until the final state", async () => {
    const delays: number[] = [];
    const { poller, seen, fetchJob } = scripted(
      [new Error("down"), new Error("down"), { status: "running" }, new Error("down"), { status: "interrupted" }],
      (_e, failures) => (delays.push(failures * 100), failures * 100),
    );
    poller.start("e1");
    await vi.advanceTimersByTimeAsync(5000);
    expect(seen).toEqual(["failed 1", "failed 2", "job running", "failed 1", "final interrupted"]);
    expect(delays).toEqual([100, 200, 100]);
    expect(fetchJob).toHaveBeenCalledTimes(5);
  });

  it("reports the error when the failed read is not worth another", async () => {
    const { poller, seen } = scripted([new Error("down"), new Error("not found")], (e) => ((e as Error).message === "down" ? 10 : null));
    poller.start("e1");
    await vi.advanceTimersByTimeAsync(1000);
    expect(seen).toEqual(["failed 1", "failed 2", "error not found"]);
  });

  it("drops the answers of a stopped poll", async () => {
    const { poller, seen, fetchJob } = scripted([new Error("down"), { status: "done" }], () => 100);
    poller.start("e1");
    await vi.advanceTimersByTimeAsync(0);
    poller.stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(seen).toEqual(["failed 1"]);
    expect(fetchJob).toHaveBeenCalledTimes(1);
  });
});
