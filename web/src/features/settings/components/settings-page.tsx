// The settings page: tabs in a left navigation with a search box, a working copy of the
// configuration saved at once from a sticky save bar.
import { useCallback, useEffect, useRef, useState } from "react";
import { useSearchParams } from "react-router";
import { Search } from "lucide-react";
import "../../../components/ui/settings-controls/settings-controls.css";
import "./settings-page.css";
import { Button } from "../../../components/ui/button";
import { LoaderImage } from "../../../components/ui/loader-image";
import { SettingsPageHeader, SettingsSearchContext } from "../../../components/ui/settings-controls";
import { useSettingsForm } from "../hooks/use-settings-form";
import { useStorageInfo } from "../hooks/use-storage-info";
import { useRecordingSections } from "../hooks/use-recording-sections";
import { SETTINGS_NAV, resolveTab, tabInfo, type SettingsTab } from "../lib/tabs";
import type { EmbeddedRecordingState, SettingsPageProps } from "../types";
import { GameResourcesTab } from "./game-resources-tab";
import { GeneralTab } from "./general-tab";
import { ParseTab } from "./parse-tab";
import { PathsTab } from "./paths-tab";
import { VideoTab } from "./video-tab";
import { WebhookTab } from "./webhook-tab";

export function SettingsPage(props: SettingsPageProps) {
  const { t } = props;
  const [params, setParams] = useSearchParams();
  const tab = resolveTab(params.get("tab"));
  const [search, setSearch] = useState("");
  const content = useRef<HTMLDivElement>(null);
  const form = useSettingsForm({ onSaved: (payload) => props.hydrateLocale(payload.locale) });
  const storage = useStorageInfo();
  const [recording, setRecording] = useState<EmbeddedRecordingState | null>(null);
  const sections = useRecordingSections(content, tab === "recording" ? recording?.sections ?? [] : []);
  const refreshBackup = props.playerConfig.refreshConfigBackupStatus;
  const recordingSaved = recording?.saved ?? false;
  const rebaseForm = form.rebase;

  useEffect(() => {
    if (recordingSaved) void rebaseForm();
  }, [recordingSaved, rebaseForm]);

  useEffect(() => {
    void refreshBackup();
  }, [refreshBackup]);

  const chooseTab = useCallback(
    (next: SettingsTab) => {
      setParams(next === "general" ? {} : { tab: next });
      sections.reset();
      content.current?.scrollTo({ top: 0 });
    },
    [setParams, sections],
  );

  const setBackground = (value: string) => {
    try {
      props.setBackground(value);
      return true;
    } catch {
      return false;
    }
  };

  const info = tabInfo(tab);
  const onRecording = tab === "recording";
  const bar = onRecording
    ? recording && (recording.changes > 0 || recording.saving || recording.saved || recording.error)
      ? { changes: recording.changes, saving: recording.saving, saved: recording.saved, error: recording.error, save: recording.save, discard: recording.discard }
      : null
    : tab !== "game-resources" && (form.changes > 0 || form.saving || form.justSaved || form.message)
      ? {
          changes: form.changes,
          saving: form.saving,
          saved: form.justSaved,
          error: form.message?.text ?? "",
          tone: form.message?.tone,
          save: () => void form.save(),
          discard: form.discard,
        }
      : null;

  const tabBody = () => {
    const common = { t, form, unavailable: props.unavailable };
    switch (tab) {
      case "general":
        return (
          <GeneralTab
            {...common}
            setLocale={props.setLocale}
            backgrounds={props.backgrounds}
            background={props.background}
            setBackground={setBackground}
            playerConfig={props.playerConfig}
          />
        );
      case "paths":
        return <PathsTab {...common} storage={storage} bridge={props.bridge} formatSize={props.formatSize} />;
      case "video":
        return <VideoTab {...common} />;
      case "parse":
        return <ParseTab {...common} />;
      case "webhook":
        return <WebhookTab {...common} />;
      case "game-resources":
        return <GameResourcesTab t={t} formatSize={props.formatSize} notifySkyboxReset={props.notifySkyboxReset} />;
      case "recording":
        return props.renderRecordingPage ? (
          props.renderRecordingPage({ embedded: true, onStateChange: setRecording, listViewRequest: sections.listViewRequest })
        ) : (
          <div className="empty-workspace" data-testid="recording-page-slot" />
        );
    }
  };

  return (
    <div className="settings-page" data-testid="settings-page">
      <nav className="settings-nav" aria-label={t("nav.settings")}>
        <label className="search-field settings-search">
          <Search size={14} aria-hidden="true" />
          <input type="search" value={search} placeholder={t("settings.searchPlaceholder")} aria-label={t("settings.searchPlaceholder")} onChange={(e) => setSearch(e.target.value)} data-testid="settings-search" />
        </label>
        {SETTINGS_NAV.map((group) => (
          <div key={group.groupKey} className="settings-nav-group">
            <div className="settings-nav-title">{t(group.groupKey)}</div>
            {group.tabs.map((item) => (
              <div key={item.key}>
                <button
                  type="button"
                  className={`settings-nav-item ${tab === item.key ? "settings-nav-active" : ""}`}
                  aria-current={tab === item.key ? "page" : undefined}
                  onClick={() => chooseTab(item.key)}
                  data-tab={item.key}
                >
                  {t(item.labelKey)}
                </button>
                {item.key === "recording" && onRecording && recording && recording.sections.length > 0 && (
                  <div className="settings-nav-sections">
                    {recording.sections.map((s) => (
                      <button
                        key={s.id}
                        type="button"
                        className={`settings-nav-section ${sections.current === s.id ? "settings-nav-active" : ""}`}
                        onClick={() => sections.scrollTo(s.id)}
                      >
                        {s.label}
                      </button>
                    ))}
                  </div>
                )}
              </div>
            ))}
          </div>
        ))}
      </nav>
      <div className="settings-content" ref={content} data-testid="settings-content">
        <div className="settings-inner">
          {!onRecording && <SettingsPageHeader title={t(info.labelKey)} description={t(info.descKey)} />}
          {form.loading ? (
            <div className="settings-loading">
              <LoaderImage label={t("app.loadingPage")} />
            </div>
          ) : form.loadFailed || !form.working ? (
            <div className="empty-state" data-testid="settings-load-failed">
              {t("settings.loadConfigFailed")}
            </div>
          ) : (
            <SettingsSearchContext.Provider value={{ query: search, sectionMatched: false, compactHelp: false }}>{tabBody()}</SettingsSearchContext.Provider>
          )}
        </div>
        {bar && (
          <div className={`settings-save-bar ${bar.error ? "settings-save-bar-error" : ""}`} data-testid="save-bar">
            <span className="settings-save-text" data-testid="save-bar-text">
              {bar.error ? bar.error : bar.saved && bar.changes === 0 ? t("settings.savedNotice") : t("settings.unsavedCount", { n: bar.changes })}
            </span>
            {(bar.changes > 0 || bar.saving) && (
              <div className="toolbar">
                <Button variant="ghost" size="sm" disabled={bar.saving} onClick={bar.discard}>
                  {t("settings.discardChanges")}
                </Button>
                <Button size="sm" disabled={bar.saving} onClick={bar.save} data-testid="save-settings">
                  {t(bar.saving ? "settings.savingBtn" : "settings.saveChanges")}
                </Button>
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
