import { useCallback, useEffect, useRef, useState } from "react";
import { CheckCircle2, FolderOpen, Lock, LockOpen, RefreshCw, Wrench } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { FfmpegDownloadControl } from "../../../components/ui/ffmpeg-download/ffmpeg-download-control";
import {
  NumberField, SelectField, SettingsBadge, SettingsNotice, SettingsRow, SettingsSection, StatusDotMark, TextField,
} from "../../../components/ui/settings-controls";
import { settingsApi, type ObsConfigCheck } from "../../../lib/api/settings";
import { calibrationRows, canFix, issueCount, type ObsStatus } from "../lib/obs/calibration";
import { getAtPath } from "../lib/config-payload";
import { ENCODER_CHOICES } from "../lib/tabs";
import type { TabProps } from "../types";
import { ProgramPathField } from "./program-path-field";
import { formatApiError } from "../../../lib/api-error";

type ConfigCheck = ObsConfigCheck;

export function connectionBadge(check: ConfigCheck): { tone: "ok" | "warn" | "error"; key?: string; text?: string } {
  if (!check.error && check.path_ok && check.connected) return { tone: "ok", key: "obscfg.connOk" };
  if (check.error) return { tone: "error", text: check.error };
  return { tone: "warn", key: check.path_ok ? "obscfg.connFail" : "obscfg.pathError" };
}

export function VideoTab({ t, form, unavailable }: TabProps) {
  const str = (path: string, fallback = "") => {
    const v = getAtPath(form.working, path);
    return typeof v === "string" ? v : fallback;
  };
  const port = getAtPath(form.working, "obs.port");
  const [hostUnlocked, setHostUnlocked] = useState(false);
  const [checking, setChecking] = useState(false);
  const [check, setCheck] = useState<ConfigCheck | null>(null);
  const [checkError, setCheckError] = useState("");
  const [status, setStatus] = useState<ObsStatus | null>(null);
  const [fixing, setFixing] = useState(false);
  const [fixResult, setFixResult] = useState<{ changed: string[]; error: string } | null>(null);
  const [restartRequired, setRestartRequired] = useState(false);
  const [restartDismissed, setRestartDismissed] = useState(false);
  const hostInput = useRef<HTMLInputElement>(null);

  const loadStatus = useCallback(async () => {
    try {
      setStatus(await settingsApi.getObsStatus());
    } catch (error) {
      console.warn("OBS status refresh failed", error);
    }
  }, []);

  const runCheck = async () => {
    setChecking(true);
    setCheckError("");
    setRestartDismissed(false);
    try {
      const body = {
        host: str("obs.host", "localhost") || "localhost",
        port: typeof port === "number" ? port : 4455,
        password: str("obs.password"),
        obs_path: str("obs.obs_path"),
      };
      const answer = await settingsApi.checkObsConfig(body);
      setCheck(answer);
      setRestartRequired(Boolean(answer.restart_obs_required));
      if (answer.connected) await loadStatus();
    } catch (error) {
      setCheck(null);
      setCheckError(formatApiError(error, t, t("obscfg.errorCheckFail")));
    } finally {
      setChecking(false);
    }
  };

  const connected = Boolean(status?.obs_connected);
  const rows = status ? calibrationRows(status, t("obscfg.encoderUnknown")) : [];
  const issues = issueCount(rows);
  const fixEnabled = canFix(connected, rows) && !fixing;

  const fix = async () => {
    setFixing(true);
    setFixResult(null);
    try {
      await form.save();
      const answer = await settingsApi.calibrateObs();
      setFixResult({ changed: answer.changed, error: answer.error });
      if (answer.restart_obs_required) {
        setRestartRequired(true);
        setRestartDismissed(false);
      }
      await loadStatus();
    } catch (error) {
      setFixResult({ changed: [], error: formatApiError(error, t, t("obscfg.errorCalibrateFail")) });
    } finally {
      setFixing(false);
    }
  };

  useEffect(() => {
    if (!hostUnlocked) return;
    hostInput.current?.focus();
  }, [hostUnlocked]);

  const badge = check ? connectionBadge(check) : checkError ? { tone: "error" as const, text: checkError } : null;
  const sectionDesc = connected ? (issues > 0 ? t("settings.obsIssueCount", { n: issues }) : t("obscfg.btnNoIssues")) : t("settings.obsCalibrateShort");

  return (
    <>
      <SettingsSection id="video-paths" title={t("settings.sectionPaths")} keywords={[t("settings.labelObsPath"), t("settings.labelFfmpegPath"), t("settings.labelEncoder")]}>
        <SettingsRow label={t("settings.labelObsPath")} stacked>
          <ProgramPathField t={t} form={form} configPath="obs.obs_path" label={t("settings.labelObsPath")} detect="obs" unavailable={unavailable} />
        </SettingsRow>
        <SettingsRow
          label={t("settings.labelFfmpegPath")}
          stacked
          footer={<FfmpegDownloadControl compact onDone={(path) => path.trim() && form.changeBoth("ffmpeg_path", path)} />}
        >
          <ProgramPathField t={t} form={form} configPath="ffmpeg_path" label={t("settings.labelFfmpegPath")} detect="ffmpeg" />
        </SettingsRow>
        <SettingsRow label={t("settings.labelEncoder")} description={t("settings.encoderDesc")}>
          <SelectField
            label={t("settings.labelEncoder")}
            value={str("montage_encoder", "auto") || "auto"}
            onChange={(v) => form.change("montage_encoder", v)}
            options={ENCODER_CHOICES.map((c) => ({ value: c.value, label: t(c.labelKey) }))}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection id="obs" title={t("settings.sectionObs")} keywords={[t("settings.labelObsHost"), t("settings.labelObsPort"), t("settings.labelObsPassword"), "OBS WebSocket"]}>
        <SettingsRow label={t("settings.labelObsHost")}>
          <TextField
            ref={hostInput}
            label={t("settings.labelObsHost")}
            value={str("obs.host", "localhost") || "localhost"}
            readOnly={!hostUnlocked}
            onChange={(v) => form.change("obs.host", v)}
            onKeyDown={(e) => e.key === "Escape" && setHostUnlocked(false)}
            mono
            testId="obs-host"
          />
          <Button variant="ghost" size="sm" aria-label={t(hostUnlocked ? "settings.obsHostLock" : "settings.obsHostUnlock")} onClick={() => setHostUnlocked((u) => !u)}>
            {hostUnlocked ? <LockOpen size={14} /> : <Lock size={14} />} {t(hostUnlocked ? "settings.obsHostLock" : "settings.obsHostUnlock")}
          </Button>
        </SettingsRow>
        <SettingsRow label={t("settings.labelObsPort")}>
          <NumberField label={t("settings.labelObsPort")} value={typeof port === "number" ? port : 4455} min={1} max={65535} defaultValue={4455} clampOnBlur onChange={(v) => form.change("obs.port", v)} testId="obs-port" />
        </SettingsRow>
        <SettingsRow label={t("settings.labelObsPassword")}>
          <TextField type="password" autoComplete="off" label={t("settings.labelObsPassword")} value={str("obs.password")} onChange={(v) => form.change("obs.password", v)} placeholder="OBS WebSocket password" testId="obs-password" />
        </SettingsRow>
        <SettingsRow
          label={t("obscfg.btnConfigCheck")}
          status={badge && <SettingsBadge tone={badge.tone} testId="obs-check-result">{badge.text ?? t(badge.key!)}</SettingsBadge>}
        >
          <Button variant="secondary" size="sm" disabled={checking} onClick={() => void runCheck()} data-testid="obs-check">
            {checking && <span className="spinner" aria-hidden="true" />} {t(checking ? "obscfg.btnChecking" : "obscfg.btnConfigCheck")}
          </Button>
        </SettingsRow>
      </SettingsSection>

      <SettingsSection
        id="obs-calibrate"
        title={t("obscfg.sectionCalibrate")}
        description={sectionDesc}
        keywords={[t("obscfg.rowCanvas"), t("obscfg.rowEncoder"), t("obscfg.rowFormat")]}
        actions={
          <>
            <Button variant="ghost" size="sm" onClick={() => void loadStatus()}>
              <RefreshCw size={14} /> {t("obscfg.btnRefresh")}
            </Button>
            <Button size="sm" disabled={!fixEnabled} onClick={() => void fix()} data-testid="obs-fix">
              <Wrench size={14} /> {t("obscfg.btnFix")}
            </Button>
          </>
        }
      >
        {!connected ? (
          <div className="sc-pad">
            <SettingsNotice tone="neutral">
              <div className="strong">{t("obscfg.connFail")}</div>
              <div>{t("settings.obsConnectFirst")}</div>
            </SettingsNotice>
          </div>
        ) : (
          <div className="obs-rows" data-testid="obs-rows">
            {rows.map((row) => (
              <div key={row.id} className={`obs-row obs-row-${row.state}`} data-row={row.id} data-state={row.state}>
                <StatusDotMark tone={row.state === "ok" ? "ok" : row.state === "issue" ? (row.advisory ? "warn" : "error") : "neutral"} />
                <span className="obs-row-label">{t(row.labelKey)}</span>
                <span className="obs-row-value mono">{row.state === "skip" ? "—" : row.value}</span>
                <span className="obs-row-note">
                  {row.state === "issue" && row.issue ? t(row.issue.key, row.issue.params) : row.state === "ok" ? <CheckCircle2 size={14} className="icon-ok" /> : null}
                  {row.id === "outputDir" && row.path && (
                    <Button variant="ghost" size="sm" onClick={() => settingsApi.openFolder(row.path!).catch(() => undefined)}>
                      <FolderOpen size={14} /> {t("settings.openBtn")}
                    </Button>
                  )}
                </span>
              </div>
            ))}
          </div>
        )}
        {fixResult && (
          <div className="sc-pad">
            {fixResult.changed.length > 0 && (
              <SettingsNotice tone="emerald" testId="obs-fix-changed">
                {fixResult.changed.map((c, i) => (
                  <div key={i}>{c}</div>
                ))}
              </SettingsNotice>
            )}
            {fixResult.error && <SettingsNotice tone="rose" testId="obs-fix-error">{fixResult.error}</SettingsNotice>}
          </div>
        )}
      </SettingsSection>

      {restartRequired && !restartDismissed && (
        <div className="obs-restart-alert" role="alert" data-testid="obs-restart-alert">
          <div className="obs-restart-head">
            <SettingsBadge tone="warn">{t("obscfg.restartRequiredBadge")}</SettingsBadge>
            <button type="button" className="icon-button" aria-label={t("common.close")} title={t("common.close")} onClick={() => setRestartDismissed(true)}>
              ×
            </button>
          </div>
          <div className="strong">{t("obscfg.restartRequiredTitle")}</div>
          <p>{t("obscfg.restartRequired")}</p>
          <p className="hint">{t("obscfg.restartRequiredSteps")}</p>
          <p className="text-error">{t("obscfg.restartRequiredDanger")}</p>
        </div>
      )}
    </>
  );
}
