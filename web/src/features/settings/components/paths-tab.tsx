import { useEffect, useRef, useState } from "react";
import { FolderOpen } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { SettingsNotice, SettingsRow, SettingsSection, TextField, ValueChip } from "../../../components/ui/settings-controls";
import { settingsApi } from "../../../lib/api/settings";
import type { DesktopBridge } from "../../../lib/desktop-bridge";
import { getAtPath } from "../lib/config-payload";
import { followMigration, isJobRunning, migrationOutcome, type MigrationJob } from "../lib/storage-migration";
import type { StorageInfo } from "../hooks/use-storage-info";
import { useRowAction, type RowLine } from "../hooks/use-row-action";
import type { TabProps } from "../types";
import { ProgramPathField } from "./program-path-field";
import { formatApiError, unavailableReason } from "../../../lib/api-error";
import { exampleFolder, programFile } from "../../../lib/platform";

interface PathsTabProps extends TabProps {
  storage: StorageInfo;
  bridge: DesktopBridge | null;
  formatSize: (bytes: unknown) => string;
}

interface StorageRowProps extends PathsTabProps {
  picker: FolderPicker;
}

function SectionLine({ line, testId }: { line: RowLine; testId: string }) {
  if (!line) return null;
  return (
    <SettingsNotice tone={line.tone === "ok" ? "emerald" : line.tone === "warn" ? "amber" : "rose"} testId={testId}>
      {line.text}
    </SettingsNotice>
  );
}

// Folder choice: the desktop's chooser, else the backend's picker. A picker this installation
// does not offer is said so once; its Browse buttons are off from then on.
function useFolderPicker(bridge: DesktopBridge | null) {
  const [unavailable, setUnavailable] = useState<string | null>(null);
  const pick = async (current: string): Promise<string> => {
    if (bridge) return bridge.chooseDirectory(current);
    try {
      return (await settingsApi.pickDirectory()) ?? "";
    } catch (error) {
      const reason = unavailableReason(error);
      if (reason !== null) setUnavailable(reason);
      else console.warn("Folder choice failed", error);
      return "";
    }
  };
  return { pick, unavailable };
}

type FolderPicker = ReturnType<typeof useFolderPicker>;

// A store this installation does not offer, or its folder picker: the backend's words.
function UnavailableLine({ t, reason, testId }: { t: TabProps["t"]; reason: string | null; testId: string }) {
  if (reason === null) return null;
  return (
    <SettingsNotice tone="neutral" testId={testId}>
      {reason ? t("api.notAvailableHereReason", { reason }) : t("api.notAvailableHere")}
    </SettingsNotice>
  );
}

export function PathsTab({ t, form, storage, bridge, formatSize, unavailable }: PathsTabProps) {
  const picker = useFolderPicker(bridge);
  return (
    <>
      <SettingsSection id="game" title={t("settings.groupGame")} keywords={[t("settings.labelCs2Path"), getAtPath(form.working, "cs2_path")]}>
        <SettingsRow label={t("settings.labelCs2Path")} description={t("settings.cs2PathDesc", { file: programFile("cs2") })} stacked>
          <ProgramPathField t={t} form={form} configPath="cs2_path" label={t("settings.labelCs2Path")} detect="cs2" unavailable={unavailable} />
        </SettingsRow>
      </SettingsSection>
      <SettingsSection
        id="storage"
        title={t("settings.groupStorage")}
        keywords={[t("settings.demoCacheTitle"), t("settings.sniplineStorageTitle"), t("settings.replayCacheTitle"), t("settings.dataDirTitle"), t("settings.logsDirTitle")]}
      >
        <DemoCacheRow t={t} form={form} storage={storage} bridge={bridge} formatSize={formatSize} picker={picker} />
        <SniplineStorageRow t={t} form={form} storage={storage} bridge={bridge} formatSize={formatSize} picker={picker} />
        <ReplayCacheRow t={t} form={form} storage={storage} bridge={bridge} formatSize={formatSize} />
        <SettingsRow label={t("settings.dataDirTitle")} description={storage.dataDir?.size_str ?? "—"}>
          <ValueChip>{storage.dataDir?.path || "—"}</ValueChip>
          <Button variant="secondary" size="sm" onClick={() => settingsApi.openDataDir().catch(() => undefined)}>
            <FolderOpen size={14} /> {t("settings.openBtn")}
          </Button>
        </SettingsRow>
        <SettingsRow label={t("settings.logsDirTitle")}>
          <ValueChip>{storage.dataDir?.logs_path || "—"}</ValueChip>
          <Button variant="secondary" size="sm" onClick={() => settingsApi.openLogs().catch(() => undefined)}>
            <FolderOpen size={14} /> {t("settings.openBtn")}
          </Button>
        </SettingsRow>
      </SettingsSection>
    </>
  );
}

function DemoCacheRow({ t, form, storage, formatSize, picker }: StorageRowProps) {
  const info = storage.demoCache;
  const refused = storage.demoCacheUnavailable;
  const off = refused !== null;
  const [dest, setDest] = useState("");
  const { busy, line, run } = useRowAction();
  const seeded = useRef(false);
  useEffect(() => {
    if (seeded.current || !info) return;
    seeded.current = true;
    setDest(info.custom ? info.path ?? "" : "");
  }, [info]);

  const migrate = () => {
    const destination = dest.trim();
    if (!destination) return;
    void run(t("settings.demoCacheMigrateConfirm"), async () => {
      const answer = await settingsApi.migrateDemoCache(destination);
      const path = answer.path || destination;
      storage.setDemoCache({ ...(info ?? {}), ...answer, custom: true, path });
      setDest(path);
      form.changeBoth("demo_cache_directory", path);
      return answer.unchanged ? t("settings.demoCacheUnchanged") : t("settings.demoCacheMigrateSuccess", { moved: answer.moved ?? 0, updated: answer.db_updated ?? 0 });
    }, t("settings.demoCacheMigrateFailed"));
  };
  const clear = () =>
    void run(t("settings.demoCacheClearConfirm"), async () => {
      const answer = await settingsApi.clearDemoCache();
      await storage.reloadDemoCache();
      return t("settings.demoCacheClearSuccess", { files: answer.removed_files ?? 0, demos: answer.demos_invalidated ?? 0, kept: answer.protected_demos ?? 0 });
    }, t("settings.demoCacheClearFailed"));
  return (
    <SettingsRow
      label={t("settings.demoCacheTitle")}
      description={
        off
          ? undefined
          : t("settings.demoCacheStats", {
              files: info?.file_count ?? 0,
              baselines: info?.baseline_count ?? 0,
              size: formatSize(info?.total_bytes),
              cached: info?.demo_cached ?? 0,
              total: info?.demo_total ?? 0,
            })
      }
      stacked
      testId="demo-cache-row"
      footer={
        <>
          <UnavailableLine t={t} reason={refused ?? (off ? null : picker.unavailable)} testId="demo-cache-unavailable" />
          <SectionLine line={line} testId="demo-cache-message" />
        </>
      }
    >
      <div className="sc-path">
        <TextField label={t("settings.demoCacheTitle")} value={dest} onChange={setDest} placeholder={info?.default_path || info?.path || ""} mono disabled={off} />
        <Button variant="secondary" size="sm" disabled={busy || off || picker.unavailable !== null} onClick={async () => setDest((await picker.pick(dest)) || dest)}>
          {t("settings.browseBtn")}
        </Button>
        <Button size="sm" disabled={busy || off || !dest.trim()} onClick={migrate}>
          {t("settings.migrateBtn")}
        </Button>
        <Button variant="danger" size="sm" disabled={busy || off} onClick={clear}>
          {t("settings.clearBtn")}
        </Button>
      </div>
    </SettingsRow>
  );
}

function SniplineStorageRow({ t, form, storage, formatSize, picker }: StorageRowProps) {
  const info = storage.snipline;
  const refused = storage.sniplineUnavailable;
  const off = refused !== null;
  const [dest, setDest] = useState("");
  const action = useRowAction();
  const { busy, setBusy, line, setLine } = action;
  const [job, setJob] = useState<MigrationJob | null>(null);
  const mounted = useRef(true);
  const seeded = useRef(false);
  useEffect(() => () => void (mounted.current = false), []);
  useEffect(() => {
    if (seeded.current || !info) return;
    seeded.current = true;
    setDest(info.path ?? "");
  }, [info]);

  const current = info?.path ?? "";
  const running = isJobRunning(job);
  const migrate = async () => {
    const destination = dest.trim();
    if (!destination || destination === current || !window.confirm(t("settings.sniplineStorageConfirm"))) return;
    setBusy(true);
    setLine(null);
    try {
      const started = await settingsApi.migrateSniplineStorage(destination);
      const end = await followMigration(
        started,
        settingsApi.getSniplineMigration,
        (j) => mounted.current && setJob(j),
        undefined,
        () => mounted.current,
      );
      if (!mounted.current) return;
      const outcome = migrationOutcome(end, current, destination);
      setDest(outcome.fieldPath);
      if (outcome.configPath) {
        storage.setSnipline({ ...(info ?? {}), ...end, path: outcome.configPath, custom: outcome.configPath !== info?.default_path });
        form.changeBoth("snipline_assets_dir", outcome.configPath);
      }
      setLine({ text: outcome.text ?? t(outcome.key!), tone: outcome.tone });
    } catch (error) {
      if (mounted.current) setLine({ text: formatApiError(error, t, t("settings.sniplineStorageFailed")), tone: "error" });
    } finally {
      if (mounted.current) {
        setBusy(false);
        setJob(null);
      }
    }
  };
  const cancel = async () => {
    if (!job?.job_id) return;
    try {
      const answer = await settingsApi.cancelSniplineMigration(job.job_id);
      setJob(answer ?? job);
    } catch (error) {
      setLine({ text: formatApiError(error, t, t("settings.sniplineStorageFailed")), tone: "error" });
    }
  };
  const clear = () =>
    void action.run(t("settings.sniplineStorageClearConfirm"), async () => {
      const answer = await settingsApi.clearProxyCache();
      await storage.reloadSnipline();
      return t("settings.sniplineStorageCleared", { files: answer.removed_files ?? 0, size: formatSize(answer.removed_bytes ?? 0) });
    }, t("settings.sniplineStorageFailed"));
  const pct = Math.round(Math.max(0, Math.min(1, Number(job?.progress) || 0)) * 100);
  return (
    <SettingsRow
      label={t("settings.sniplineStorageTitle")}
      description={off ? undefined : formatSize(info?.size_bytes)}
      stacked
      testId="snipline-storage-row"
      footer={
        <>
          {running && job && (
            <div className="sc-job" data-testid="snipline-job">
              <div className="sc-job-line">
                <span>{t(`settings.sniplineStorageStage.${job.stage ?? "queued"}`)}</span>
                <span className="mono">{pct}%</span>
                <span className="mono">
                  {job.copied_files ?? 0}/{job.total_files ?? 0}
                </span>
              </div>
              <div className="progress-track">
                <div className="progress-fill" style={{ width: `${pct}%` }} />
              </div>
            </div>
          )}
          <UnavailableLine t={t} reason={refused ?? (off ? null : picker.unavailable)} testId="snipline-storage-unavailable" />
          <SectionLine line={line} testId="snipline-storage-message" />
        </>
      }
    >
      <div className="sc-path">
        <TextField label={t("settings.sniplineStorageTitle")} value={dest} onChange={setDest} placeholder={exampleFolder("editorMedia")} mono disabled={off} />
        <Button variant="secondary" size="sm" disabled={busy || off || picker.unavailable !== null} onClick={async () => setDest((await picker.pick(dest)) || dest)}>
          {t("settings.browseBtn")}
        </Button>
        {running && job?.status !== "cancelling" ? (
          <Button variant="danger" size="sm" onClick={() => void cancel()}>
            {t("settings.sniplineStorageCancel")}
          </Button>
        ) : (
          <Button size="sm" disabled={busy || off || !dest.trim() || dest.trim() === current} onClick={() => void migrate()}>
            {t("settings.migrateBtn")}
          </Button>
        )}
        <Button variant="danger" size="sm" disabled={busy || off} onClick={clear}>
          {t("settings.clearBtn")}
        </Button>
      </div>
    </SettingsRow>
  );
}

function ReplayCacheRow({ t, storage, formatSize }: PathsTabProps) {
  const info = storage.replayCache;
  const { busy, line, run } = useRowAction();
  const clear = () =>
    void run(t("settings.replayCacheConfirm"), async () => {
      const answer = await settingsApi.clearReplayCache();
      await Promise.all([storage.reloadReplayCache(), storage.reloadDataDir()]);
      return t("settings.replayCacheCleared", { size: formatSize(answer.removed_bytes ?? 0) });
    }, t("common.requestFail"));
  return (
    <SettingsRow
      label={t("settings.replayCacheTitle")}
      description={`${t("settings.replayCacheFiles", { count: info?.files ?? 0 })} · ${formatSize(info?.bytes)}`}
      testId="replay-cache-row"
      footer={<SectionLine line={line} testId="replay-cache-message" />}
    >
      <ValueChip>{info?.path || "—"}</ValueChip>
      <Button variant="danger" size="sm" disabled={busy || !(Number(info?.files) > 0)} onClick={clear}>
        {t("settings.clearBtn")}
      </Button>
    </SettingsRow>
  );
}
