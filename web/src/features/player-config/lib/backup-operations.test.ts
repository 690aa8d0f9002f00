import { describe, expect, it } from "vitest";
import { translate } from "../../../lib/i18n/translate";
import type { ProgressOptions } from "../../../lib/progress";
import { openBackupDir, readBackupStatus, restorePlayerConfig, type BackupClient } from "./backup-operations";

const t = (key: string, params?: Record<string, unknown>) => translate("en", key, params);
const httpError = (status: number, detail: unknown) => Object.assign(new Error(`status ${status}`), { response: { status, data: { detail } } });

function client(answers: Record<string, () => unknown>): BackupClient & { calls: string[] } {
  const calls: string[] = [];
  const run = async (path: string) => {
    calls.push(path);
    return { data: answers[path]() };
  };
  return { calls, get: run, post: run };
}

function harness(answer: () => unknown) {
  const notes: { text: string; options?: ProgressOptions | null }[] = [];
  const blocked: [string, string][] = [];
  let refreshed = 0;
  const c = client({ "config-backup/restore": answer });
  const deps = {
    client: c,
    t,
    notify: (text: unknown, options?: ProgressOptions | null) => void notes.push({ text: String(text), options }),
    openBlocked: (m: string, code: string) => void blocked.push([m, code]),
    refresh: async () => void (refreshed += 1),
  };
  return { deps, notes, blocked, refreshed: () => refreshed };
}

describe("player configuration restore", () => {
  it("a refusal because the game runs opens the blocked dialog instead of a notification", async () => {
    const h = harness(() => {
      throw httpError(409, { code: "CS2_RUNNING" });
    });
    await restorePlayerConfig(h.deps);
    expect(h.blocked).toEqual([[t("app.restoreBlockedCs2Running"), "CS2_RUNNING"]]);
    expect(h.notes.at(-1)?.text).toBe("");
    expect(h.refreshed()).toBe(1);
  });

  it.each([
    ["ok with a code", { ok: true, code: "CONFIG_RESTORE_NOT_NEEDED" }, "playercfg.okTitle", 3000],
    ["ok without a code", { ok: true }, "app.playerConfigRestored", 3000],
    ["partial", { ok: false, code: "CONFIG_RESTORE_PARTIAL" }, "app.playerConfigRestorePartial", 4000],
    ["not ok with an unknown code", { ok: false, code: "WHAT" }, "app.playerConfigRestorePartial", 4000],
  ])("%s", async (_n, answer, key, ms) => {
    const h = harness(() => answer);
    await restorePlayerConfig(h.deps);
    expect(h.notes[0]).toMatchObject({ text: t("app.restoringPlayerConfig"), options: { loading: true } });
    expect(h.notes[1]).toMatchObject({ text: t(key), options: { autoDismissMs: ms } });
    expect(h.refreshed()).toBe(1);
  });

  it("any other failure is an error notification for 5000 ms", async () => {
    const h = harness(() => {
      throw httpError(500, "disk locked");
    });
    await restorePlayerConfig(h.deps);
    expect(h.blocked).toEqual([]);
    expect(h.notes[1]).toMatchObject({ text: t("app.restoreFail", { msg: "disk locked" }), options: { autoDismissMs: 5000, isError: true } });
  });
});

describe("player configuration status and folder", () => {
  it("a failed status read is stored as a fetch failure with the backend fallback text", async () => {
    const c = client({
      "config-backup/status": () => {
        throw new Error("");
      },
    });
    expect(await readBackupStatus(c, t)).toEqual({ fetch_failed: true, message: t("app.backendConnectFail") });
    expect(await readBackupStatus(client({ "config-backup/status": () => "nope" }), t)).toBeNull();
  });

  it("a folder the backend could not open is named in the notification", async () => {
    const notes: string[] = [];
    await openBackupDir(client({ "config-backup/open-dir": () => ({ ok: false, code: "CONFIG_OPEN_DIR_FAIL", backup_dir: "C:\\Backup" }) }), t, (text) => void notes.push(String(text)));
    expect(notes).toEqual([t("app.openDirManual", { path: "C:\\Backup" })]);
    expect(notes[0]).toContain("C:\\Backup");
  });
});
