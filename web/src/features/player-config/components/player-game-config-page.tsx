// Whether the game config files that recordings change were restored, with the restore.
import { useEffect } from "react";
import { FolderOpen, RefreshCw } from "lucide-react";
import "./player-game-config-page.css";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { PageHeader } from "../../../components/ui/page-header";
import type { PlayerConfigMembers } from "../../../lib/config-backup-status";
import type { TranslateFn } from "../../../lib/i18n/translate";

export function PlayerGameConfigPage({ t, shell }: { t: TranslateFn; shell: PlayerConfigMembers }) {
  const { configBackupStatus: status, configBackupLoading: loading, refreshConfigBackupStatus: refresh } = shell;
  useEffect(() => {
    void refresh();
  }, [refresh]);

  // Not handled on this system: said once, and the backup folder has nothing to open.
  const unavailable = status?.unavailable;
  const openDir = (
    <Button variant="secondary" disabled={Boolean(unavailable)} onClick={() => void shell.handleOpenConfigBackupDir()}>
      <FolderOpen size={14} /> {t("playercfg.btnOpenBackupDir")}
    </Button>
  );
  let body;
  if (loading && !status) {
    body = <div className="panel hint">{t("playercfg.loading")}</div>;
  } else if (unavailable) {
    body = (
      <div className="panel playercfg-card" data-state="unavailable" role="note">
        <h2 className="panel-title">{t("api.notAvailableHere")}</h2>
        <p>{unavailable}</p>
      </div>
    );
  } else if (status?.fetch_failed) {
    body = (
      <div className="panel playercfg-card playercfg-fail" data-state="fetch-failed">
        <h2 className="panel-title">{t("playercfg.fetchFailTitle")}</h2>
        <p>{status.message}</p>
        <p className="hint">{t("playercfg.fetchFailHint", { data: "data", data2: "data", backup: ".cs2_config_backup" })}</p>
      </div>
    );
  } else if (status?.restore_required) {
    body = (
      <div className="panel playercfg-card playercfg-restore" data-state="restore-required">
        <h2 className="panel-title">{t("playercfg.restoreTitle")}</h2>
        <p>{t(status.native_recovery?.required ? "playercfg.restoreDescNative" : "playercfg.restoreDesc")}</p>
        {typeof status.cs2_running === "boolean" && <p className="strong">{t(status.cs2_running ? "playercfg.cs2StatusRunning" : "playercfg.cs2StatusStopped")}</p>}
        {status.process_error && <p className="text-error">{status.process_error}</p>}
        <p>
          {t("playercfg.backupDir")} <code className="mono">{status.backup_dir || "—"}</code>
        </p>
        <div className="toolbar">
          <Button onClick={() => void shell.handleRestorePlayerConfig()} data-testid="playercfg-restore">
            {t("playercfg.btnRestore")}
          </Button>
          {openDir}
        </div>
      </div>
    );
  } else {
    body = (
      <div className="panel playercfg-card playercfg-ok" data-state="ok">
        <h2 className="panel-title">{t("playercfg.okTitle")}</h2>
        <p className="hint">{t("playercfg.okDesc")}</p>
        <p>
          {t("playercfg.backupDir")} <code className="mono">{status?.backup_dir || "—"}</code>
        </p>
        <div className="toolbar">{openDir}</div>
      </div>
    );
  }
  return (
    <PageContainer>
      <PageHeader
        title={t("playercfg.pageTitle")}
        subtitle={t("playercfg.pageSubtitle")}
        actions={
          <>
            <Button variant="ghost" disabled={loading} onClick={() => void refresh()}>
              <RefreshCw size={14} className={loading ? "spin" : undefined} /> {t("playercfg.btnRefresh")}
            </Button>
            {openDir}
          </>
        }
      />
      <div data-testid="playercfg-status">{body}</div>
    </PageContainer>
  );
}
