// The player configuration backup: status read, restore and opening the backup folder,
// with their notifications. The hook binds these to the frame's state.
import { errorCodeText, formatApiError, unavailableReason } from "../../../lib/api-error";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { ProgressSetter } from "../../../lib/progress";
import { readConfigBackupAction, readConfigBackupStatus, type ConfigBackupStatus } from "../../../lib/api/recording";
import { isRecord } from "../../../lib/api/narrow";

export type { ConfigBackupStatus };

export interface BackupClient {
  get(path: string): Promise<{ data: unknown }>;
  post(path: string): Promise<{ data: unknown }>;
}

export async function readBackupStatus(client: BackupClient, t: TranslateFn): Promise<ConfigBackupStatus | null> {
  try {
    const { data } = await client.get("config-backup/status");
    return readConfigBackupStatus(data);
  } catch (error) {
    return { fetch_failed: true, message: formatApiError(error, t, t("app.backendConnectFail")) };
  }
}

interface RestoreDeps {
  client: BackupClient;
  t: TranslateFn;
  notify: ProgressSetter;
  openBlocked: (message: string, code: string) => void;
  refresh: () => Promise<unknown>;
}

export async function restorePlayerConfig({ client, t, notify, openBlocked, refresh }: RestoreDeps): Promise<void> {
  notify(t("app.restoringPlayerConfig"), { loading: true });
  try {
    const { data } = await client.post("config-backup/restore");
    const answer = readConfigBackupAction(data);
    if (answer.ok) notify(errorCodeText(answer.code, t) ?? t("app.playerConfigRestored"), { autoDismissMs: 3000, loading: false });
    else notify(errorCodeText(answer.code, t) ?? t("app.playerConfigRestorePartial"), { autoDismissMs: 4000, loading: false });
  } catch (error) {
    const response = (error as { response?: { status?: number; data?: { detail?: unknown } } })?.response;
    const detail = response?.data?.detail;
    if (response?.status === 409 && isRecord(detail) && detail.code === "CS2_RUNNING") {
      notify("");
      openBlocked(t("app.restoreBlockedCs2Running"), "CS2_RUNNING");
    } else {
      notify(t("app.restoreFail", { msg: formatApiError(error, t, t("common.requestFail")) }), { autoDismissMs: 5000, isError: true, loading: false });
    }
  }
  await refresh();
}

export async function openBackupDir(client: BackupClient, t: TranslateFn, notify: ProgressSetter): Promise<void> {
  try {
    const { data } = await client.post("config-backup/open-dir");
    const answer = readConfigBackupAction(data);
    if (answer.ok === false && typeof answer.backup_dir === "string" && answer.backup_dir) {
      const text = errorCodeText(answer.code, t, { path: answer.backup_dir }) ?? t("app.openDirManual", { path: answer.backup_dir });
      notify(text.includes(answer.backup_dir) ? text : `${text} ${answer.backup_dir}`);
    }
  } catch (error) {
    const reason = unavailableReason(error);
    if (reason !== null) notify(reason ? t("api.notAvailableHereReason", { reason }) : t("api.notAvailableHere"), { isError: true });
    else notify(t("app.openBackupDirFail", { msg: formatApiError(error, t, t("common.requestFail")) }), { isError: true });
  }
}
