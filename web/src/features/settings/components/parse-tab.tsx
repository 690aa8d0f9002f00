import { ListEditor, Segmented, SettingsNotice, SettingsRow, SettingsSection, TextField } from "../../../components/ui/settings-controls";
import { getAtPath } from "../lib/config-payload";
import type { TabProps } from "../types";
import { exampleFolder } from "../../../lib/platform";
import { listEditorTexts } from "../lib/list-editor-texts";

const asList = (v: unknown) => (Array.isArray(v) ? v.map(String) : []);

export function isLocalEndpoint(url: string): boolean {
  return url.includes("localhost") || url.includes("127.0.0.1");
}

export function ParseTab({ t, form }: TabProps) {
  const ai = getAtPath(form.working, "ai_mode") === true;
  const baseUrl = String(getAtPath(form.working, "llm.base_url") ?? "");
  const apiKey = String(getAtPath(form.working, "llm.api_key") ?? "");
  const players = asList(getAtPath(form.working, "expected_parse_players"));
  const watch = asList(getAtPath(form.working, "demo_watch_paths"));
  const texts = listEditorTexts(t);
  return (
    <>
      <SettingsSection id="analysis-mode" title={t("settings.sectionAnalysisMode")} keywords={[t("settings.modeLocal"), t("settings.modeAi"), t("settings.labelBaseUrl"), t("settings.labelModel"), t("settings.labelApiKey")]}>
        <SettingsRow label={t("settings.sectionAnalysisMode")} description={t(ai ? "settings.modeAiDesc" : "settings.modeLocalDesc")}>
          <Segmented<"local" | "ai">
            label={t("settings.sectionAnalysisMode")}
            value={ai ? "ai" : "local"}
            onChange={(v) => form.change("ai_mode", v === "ai")}
            testId="analysis-mode"
            options={[
              { value: "local", label: t("settings.modeLocal") },
              { value: "ai", label: t("settings.modeAi") },
            ]}
          />
        </SettingsRow>
        {ai && (
          <>
            <SettingsRow label={t("settings.labelBaseUrl")} indented stacked footer={isLocalEndpoint(baseUrl) ? <SettingsNotice tone="neutral">{t("settings.localEndpointHint")}</SettingsNotice> : undefined}>
              <TextField label={t("settings.labelBaseUrl")} value={baseUrl} onChange={(v) => form.change("llm.base_url", v === "" ? null : v)} placeholder="https://" mono testId="llm-base-url" />
            </SettingsRow>
            <SettingsRow label={t("settings.labelModel")} indented>
              <TextField label={t("settings.labelModel")} value={String(getAtPath(form.working, "llm.model") ?? "")} onChange={(v) => form.change("llm.model", v)} mono />
            </SettingsRow>
            <SettingsRow label={t("settings.labelApiKey")} description={apiKey ? t("settings.apiKeySavedShort") : undefined} indented>
              <TextField
                type="password"
                autoComplete="off"
                label={t("settings.labelApiKey")}
                value={apiKey}
                onChange={(v) => form.change("llm.api_key", v)}
                placeholder={t("settings.apiKeyPlaceholderKeep")}
                testId="llm-api-key"
              />
            </SettingsRow>
          </>
        )}
      </SettingsSection>
      <SettingsSection id="players" title={t("settings.sectionPlayers")} description={t("settings.sectionPlayersDesc")} keywords={players}>
        <div className="sc-pad">
          <ListEditor
            items={players}
            onChange={(v) => form.change("expected_parse_players", v)}
            placeholder={t("settings.playerPlaceholder")}
            {...texts}
            inputLabel={t("settings.sectionPlayers")}
            testId="players-editor"
          />
        </div>
      </SettingsSection>
      <SettingsSection id="watch-paths" title={t("settings.sectionWatchPaths")} description={t("settings.sectionWatchPathsDesc")} keywords={watch}>
        <div className="sc-pad">
          <ListEditor
            items={watch}
            onChange={(v) => form.change("demo_watch_paths", v)}
            placeholder={exampleFolder("demos")}
            {...texts}
            inputLabel={t("settings.sectionWatchPaths")}
            mono
            testId="watch-editor"
          />
        </div>
      </SettingsSection>
    </>
  );
}
