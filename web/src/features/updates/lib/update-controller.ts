// One update check: check, wait for the user's decision, download, install, restart.
// Download and install are separate steps so that a stop requested while the download
// runs installs nothing.
import type { UpdateHandle, UpdateEvent } from "../../../lib/desktop-bridge";
import type { UpdateMode, UpdateReport } from "./update-types";

export interface UpdaterSource {
  checkForUpdate(): Promise<UpdateHandle | null>;
  relaunch(): Promise<void>;
}

export interface UpdateController {
  start(): Promise<void>;
  confirm(): void;
  defer(): void;
  cancel(): void;
}

type Decision = "install" | "defer";

const messageOf = (error: unknown) =>
  error instanceof Error ? error.message : typeof error === "string" ? error : String(error ?? "");

export function updateModeOf(value: unknown): UpdateMode {
  return typeof value === "string" && value.trim().toLowerCase() === "force" ? "force" : "normal";
}

export function createUpdateController(updater: UpdaterSource, report: (r: UpdateReport) => void): UpdateController {
  let cancelled = false;
  let mode: UpdateMode = "normal";
  let pending: ((d: Decision) => void) | null = null;
  let installing = false;

  const emit = (r: UpdateReport) => {
    try {
      report(r);
    } catch {
      // a failing listener must not break the update
    }
  };

  const decide = (decision: Decision) => {
    if (!pending) return;
    if (mode === "force" && decision !== "install" && !installing) return;
    const resolve = pending;
    pending = null;
    resolve(decision);
  };

  async function downloadWithProgress(update: UpdateHandle): Promise<void> {
    let total = 0;
    let received = 0;
    await update.download((event: UpdateEvent) => {
      if (event.event === "Started") {
        total = Number(event.data?.contentLength) || 0;
        emit({ status: "downloading", progress: { percent: 0 } });
      } else if (event.event === "Progress") {
        received += Number(event.data?.chunkLength) || 0;
        emit({ status: "downloading", progress: { percent: total > 0 ? (received / total) * 100 : Number.NaN } });
      } else if (event.event === "Finished" && !cancelled) {
        emit({ status: "downloaded", progress: null });
      }
    });
  }

  return {
    async start() {
      emit({ status: "checking", update_mode: "normal" });
      let update: UpdateHandle | null;
      try {
        update = await updater.checkForUpdate();
      } catch (error) {
        emit({ status: "error", error: messageOf(error), update_mode: "normal" });
        return;
      }
      if (cancelled) {
        await update?.close().catch(() => undefined);
        emit({ status: "cancelled" });
        return;
      }
      if (!update) {
        emit({ status: "not-available" });
        return;
      }
      const raw = update.rawJson ?? {};
      mode = updateModeOf(raw.update_mode);
      const fields = {
        latest_version: update.version,
        release_notes: update.body ?? "",
        release_notes_en: typeof raw.notes_en === "string" ? raw.notes_en.trim() : "",
        update_mode: mode,
      };
      emit({ status: "available", ...fields });

      const decision = await new Promise<Decision>((resolve) => (pending = resolve));
      if (cancelled || decision !== "install") {
        await update.close().catch(() => undefined);
        emit({ status: "cancelled", ...fields });
        return;
      }
      installing = true;
      try {
        await downloadWithProgress(update);
      } catch (error) {
        emit({ status: "error", error: messageOf(error) });
        return;
      }
      if (cancelled) {
        await update.close().catch(() => undefined);
        emit({ status: "cancelled", progress: null, ...fields });
        return;
      }
      try {
        await update.install();
      } catch (error) {
        emit({ status: "error", error: messageOf(error) });
        return;
      }
      emit({ status: "downloaded", progress: null });
      if (cancelled) return;
      await updater.relaunch().catch(() => undefined);
    },
    confirm: () => decide("install"),
    defer: () => {
      cancelled = true;
      decide("defer");
    },
    cancel: () => {
      cancelled = true;
      decide("defer");
    },
  };
}
