import { useState } from "react";
import { FolderOpen, RefreshCw } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { SelectField, Segmented, SettingsNotice, SettingsRow, SettingsSection, StatusDotMark, Switch, ValueChip } from "../../../components/ui/settings-controls";
import { readStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";
import { getAtPath } from "../lib/config-payload";
import type { BackgroundChoice, PlayerConfigMembers, TabProps } from "../types";

type LocaleChoice = "auto" | "zh" | "en";

interface GeneralTabProps extends TabProps {
  setLocale: (value: string) => Promise<unknown>;
  backgrounds: readonly BackgroundChoice[];
  background: string;
  setBackground: (value: string) => boolean;
  playerConfig: PlayerConfigMembers;
}

export function GeneralTab({ t, form, setLocale, backgrounds, background, setBackground, playerConfig }: GeneralTabProps) {
  const [showGuide, setShowGuide] = useState(() => readStored(StorageKeys.showGuideOnStartup) !== "false");
  const locale = (String(getAtPath(form.working, "locale") ?? "auto") || "auto") as LocaleChoice;

  const changeLocale = async (value: LocaleChoice) => {
    const previous = locale;
    form.changeBoth("locale", value);
    try {
      await setLocale(value);
    } catch {
      form.changeBoth("locale", previous);
      form.setMessage({ text: t("settings.localePersistFailed"), tone: "error" });
    }
  };

  const backgroundOptions = [
    { value: "solid", label: t("settings.backgroundSolid") },
    { value: "", label: t("settings.backgroundRandom") },
    ...backgrounds.map((b) => ({ value: b.value, label: b.label })),
  ];

  return (
    <>
      <SettingsSection id="interface" title={t("settings.groupInterface")} keywords={[t("settings.labelLanguage"), t("settings.labelBackground"), t("settings.showGuideOnStartup")]}>
        <SettingsRow label={t("settings.labelLanguage")} keywords={[t("settings.localeZh"), t("settings.localeEn")]}>
          <Segmented<LocaleChoice>
            label={t("settings.labelLanguage")}
            value={locale}
            onChange={(v) => void changeLocale(v)}
            testId="locale-choice"
            options={[
              { value: "auto", label: t("settings.localeAuto") },
              { value: "zh", label: t("settings.localeZh") },
              { value: "en", label: t("settings.localeEn") },
            ]}
          />
        </SettingsRow>
        <SettingsRow label={t("settings.labelBackground")} description={t("settings.backgroundDesc")}>
          <SelectField
            label={t("settings.labelBackground")}
            value={background}
            options={backgroundOptions}
            testId="background-choice"
            onChange={(v) => {
              if (!setBackground(v)) form.setMessage({ text: t("settings.backgroundSaveFailed"), tone: "error" });
            }}
          />
        </SettingsRow>
        <SettingsRow label={t("settings.showGuideOnStartup")} description={t("settings.showGuideOnStartupDesc")}>
          <Switch
            label={t("settings.showGuideOnStartup")}
            checked={showGuide}
            testId="show-guide-switch"
            onChange={(v) => {
              if (writeStored(StorageKeys.showGuideOnStartup, v ? "true" : "false")) setShowGuide(v);
              else form.setMessage({ text: t("settings.interfaceSaveFailed"), tone: "error" });
            }}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection id="network-assets" title={t("settings.sectionNetworkAssets")} keywords={[t("settings.steamCdnAssets")]}>
        <SettingsRow label={t("settings.steamCdnAssets")} description={t("settings.steamCdnAssetsDesc")}>
          <Switch
            label={t("settings.steamCdnAssets")}
            checked={getAtPath(form.working, "steam_cdn_assets_enabled") !== false}
            onChange={(v) => form.change("steam_cdn_assets_enabled", v)}
          />
        </SettingsRow>
      </SettingsSection>

      <PlayerConfigSection t={t} playerConfig={playerConfig} />
    </>
  );
}

function PlayerConfigSection({ t, playerConfig }: { t: TabProps["t"]; playerConfig: PlayerConfigMembers }) {
  const { configBackupStatus: status, configBackupLoading: loading } = playerConfig;
  let body;
  if (loading && !status) {
    body = <div className="hint">{t("playercfg.loading")}</div>;
  } else if (status?.unavailable) {
    body = (
      <SettingsNotice tone="neutral">
        <div className="strong">{t("api.notAvailableHere")}</div>
        <div>{status.unavailable}</div>
      </SettingsNotice>
    );
  } else if (status?.fetch_failed) {
    body = (
      <SettingsNotice tone="rose">
        <div className="strong">{t("playercfg.fetchFailTitle")}</div>
        <div>{status.message}</div>
        <div className="hint">{t("playercfg.fetchFailHint", { data: "data", data2: "data", backup: ".cs2_config_backup" })}</div>
      </SettingsNotice>
    );
  } else if (status?.restore_required) {
    body = (
      <SettingsNotice tone="amber">
        <div className="strong">{t("playercfg.restoreTitle")}</div>
        {typeof status.cs2_running === "boolean" && <div>{t(status.cs2_running ? "playercfg.cs2StatusRunning" : "playercfg.cs2StatusStopped")}</div>}
        {status.process_error && <div className="text-error">{status.process_error}</div>}
        {status.backup_dir && (
          <div>
            {t("playercfg.backupDir")} <ValueChip>{status.backup_dir}</ValueChip>
          </div>
        )}
        <div className="toolbar">
          <Button size="sm" onClick={() => void playerConfig.handleRestorePlayerConfig()}>
            {t("playercfg.btnRestore")}
          </Button>
        </div>
      </SettingsNotice>
    );
  } else {
    body = (
      <div className="sc-inline-status">
        <StatusDotMark tone="ok" />
        <span className="strong">{t("playercfg.okTitle")}</span>
        {status?.backup_dir ? <ValueChip>{status.backup_dir}</ValueChip> : <span className="hint">{t("settings.playerConfigOkShort")}</span>}
      </div>
    );
  }
  return (
    <SettingsSection
      id="player-config"
      title={t("playercfg.pageTitle")}
      keywords={[t("playercfg.okTitle"), t("playercfg.restoreTitle")]}
      actions={
        <>
          <Button variant="secondary" size="sm" disabled={Boolean(status?.unavailable)} onClick={() => void playerConfig.handleOpenConfigBackupDir()}>
            <FolderOpen size={14} /> {t("playercfg.btnOpenBackupDir")}
          </Button>
          <Button variant="ghost" size="sm" disabled={loading} onClick={() => void playerConfig.refreshConfigBackupStatus()}>
            <RefreshCw size={14} className={loading ? "spin" : undefined} /> {t("playercfg.btnRefresh")}
          </Button>
        </>
      }
    >
      <div className="sc-pad" data-testid="player-config-status">
        {body}
      </div>
    </SettingsSection>
  );
}
