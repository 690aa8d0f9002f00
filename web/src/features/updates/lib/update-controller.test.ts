import { describe, expect, it, vi } from "vitest";
import type { UpdateEvent, UpdateHandle } from "../../../lib/desktop-bridge";
import { createUpdateController } from "./update-controller";
import { UpdateFlow } from "./update-flow";
import type { UpdateReport } from "./update-types";

// A fake updater whose download can be held open by the test.
function fakeUpdater({ mode = "normal", found = true, failCheck = false } = {}) {
  let finishDownload: () => void = () => undefined;
  const calls: string[] = [];
  const handle: UpdateHandle = {
    version: "2.9.3",
    body: "Notes",
    rawJson: { update_mode: mode, notes_en: "  English notes  " },
    download: vi.fn(async (onEvent: (e: UpdateEvent) => void) => {
      calls.push("download");
      onEvent({ event: "Started", data: { contentLength: 200 } });
      onEvent({ event: "Progress", data: { chunkLength: 50 } });
      await new Promise<void>((resolve) => (finishDownload = resolve));
      onEvent({ event: "Progress", data: { chunkLength: 150 } });
      onEvent({ event: "Finished" });
    }),
    install: vi.fn(async () => {
      calls.push("install");
    }),
    close: vi.fn(async () => {
      calls.push("close");
    }),
  };
  const updater = {
    calls,
    handle,
    finishDownload: () => finishDownload(),
    getVersion: async () => "v2.9.2",
    checkForUpdate: vi.fn(async () => {
      if (failCheck) throw new Error("network down");
      return found ? handle : null;
    }),
    relaunch: vi.fn(async () => {
      calls.push("relaunch");
    }),
  };
  return updater;
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("update controller", () => {
  it("downloads, installs and relaunches after confirmation", async () => {
    const updater = fakeUpdater();
    const reports: UpdateReport[] = [];
    const c = createUpdateController(updater, (r) => reports.push(r));
    const run = c.start();
    await tick();
    expect(reports.at(-1)).toMatchObject({ status: "available", latest_version: "2.9.3", release_notes: "Notes", release_notes_en: "English notes" });
    c.confirm();
    await tick();
    expect(reports.at(-1)).toEqual({ status: "downloading", progress: { percent: 25 } });
    updater.finishDownload();
    await run;
    expect(updater.calls).toEqual(["download", "install", "relaunch"]);
    expect(reports.map((r) => r.status)).toEqual(["checking", "available", "downloading", "downloading", "downloading", "downloaded", "downloaded"]);
  });

  it("installs nothing and does not relaunch when stopped during the download", async () => {
    const updater = fakeUpdater();
    const reports: UpdateReport[] = [];
    const c = createUpdateController(updater, (r) => reports.push(r));
    const run = c.start();
    await tick();
    c.confirm();
    await tick();
    c.cancel();
    updater.finishDownload();
    await run;
    expect(updater.calls).toEqual(["download", "close"]);
    expect(reports.map((r) => r.status).slice(-2)).toEqual(["downloading", "cancelled"]);
  });

  it("refuses to defer a forced update", async () => {
    const updater = fakeUpdater({ mode: "FORCE " });
    const reports: UpdateReport[] = [];
    const c = createUpdateController(updater, (r) => reports.push(r));
    void c.start();
    await tick();
    expect(reports.at(-1)).toMatchObject({ status: "available", update_mode: "force" });
    c.defer();
    await tick();
    expect(reports.at(-1)?.status).toBe("available");
    expect(updater.calls).toEqual([]);
  });

  it("reports check failures and missing updates, and survives a throwing listener", async () => {
    const failing = createUpdateController(fakeUpdater({ failCheck: true }), () => {
      throw new Error("listener broke");
    });
    await expect(failing.start()).resolves.toBeUndefined();
    const reports: UpdateReport[] = [];
    await createUpdateController(fakeUpdater({ failCheck: true }), (r) => reports.push(r)).start();
    expect(reports.at(-1)).toEqual({ status: "error", error: "network down", update_mode: "normal" });
    const none: UpdateReport[] = [];
    await createUpdateController(fakeUpdater({ found: false }), (r) => none.push(r)).start();
    expect(none.at(-1)?.status).toBe("not-available");
  });
});

describe("update flow", () => {
  const flowWith = (updater: ReturnType<typeof fakeUpdater> | null) => {
    const saved: string[] = [];
    const flow = new UpdateFlow({ bridge: updater, saveCheckTime: async (iso) => saved.push(iso), now: () => new Date("2026-01-02T03:04:05Z") });
    return { flow, saved };
  };

  it("closing an available update at start-up reports cancelled and lets start-up go on", async () => {
    const updater = fakeUpdater();
    const { flow, saved } = flowWith(updater);
    let done = false;
    const startup = flow.fetchUpdateInfo({ manual: false, awaitDismiss: true }).then(() => (done = true));
    await tick();
    await tick();
    expect(flow.snapshot()).toMatchObject({ open: true, titleKey: "app.updateFound", info: { status: "available", current_version: "2.9.2" } });
    expect(saved).toEqual(["2026-01-02T03:04:05.000Z"]);
    expect(done).toBe(false);
    flow.close();
    await startup;
    await tick();
    expect(done).toBe(true);
    expect(flow.snapshot().open).toBe(false);
    expect(flow.snapshot().info.status).toBe("cancelled");
    expect(updater.calls).toEqual(["close"]);
  });

  it("keeps a forced update open: close does nothing and start-up keeps waiting", async () => {
    const updater = fakeUpdater({ mode: "FORCE " });
    const { flow } = flowWith(updater);
    let done = false;
    void flow.fetchUpdateInfo({ manual: false, awaitDismiss: true }).then(() => (done = true));
    await tick();
    await tick();
    flow.close();
    await tick();
    expect(flow.snapshot()).toMatchObject({ open: true, info: { status: "available", update_mode: "force" } });
    expect(done).toBe(false);
  });

  it("a start-up check without an update shows nothing; a manual one shows up to date", async () => {
    const quiet = flowWith(fakeUpdater({ found: false }));
    await quiet.flow.fetchUpdateInfo({ manual: false, awaitDismiss: true });
    expect(quiet.flow.snapshot().open).toBe(false);
    const manual = flowWith(fakeUpdater({ found: false }));
    await manual.flow.fetchUpdateInfo({ manual: true });
    await tick();
    await tick();
    expect(manual.flow.snapshot()).toMatchObject({ open: true, titleKey: "app.checkUpdate", info: { status: "not-available" } });
  });

  it("outside the desktop build a manual check shows the development-build error", async () => {
    const { flow } = flowWith(null);
    await flow.fetchUpdateInfo({ manual: false, awaitDismiss: true });
    expect(flow.snapshot().open).toBe(false);
    await flow.fetchUpdateInfo({ manual: true });
    expect(flow.snapshot()).toMatchObject({ open: true, info: { status: "error", error: "dev-mode" } });
  });

  it("stop during the download installs nothing and the dialog shows cancelled for a manual check", async () => {
    const updater = fakeUpdater();
    const { flow } = flowWith(updater);
    void flow.fetchUpdateInfo({ manual: true });
    await tick();
    await tick();
    flow.confirm();
    await tick();
    expect(flow.snapshot().info.status).toBe("downloading");
    flow.stop();
    updater.finishDownload();
    await tick();
    await tick();
    expect(updater.calls).toEqual(["download", "close"]);
    expect(flow.snapshot()).toMatchObject({ open: true, info: { status: "cancelled" } });
    expect(updater.relaunch).not.toHaveBeenCalled();
  });
});
