import { useState } from "react";
import { Button } from "../../../components/ui/button";
import { ListEditor, NumberField, SelectField, SettingsBadge, SettingsNotice, SettingsRow, SettingsSection, Switch, TextField } from "../../../components/ui/settings-controls";
import { settingsApi } from "../../../lib/api/settings";
import { buildConfigPayload, getAtPath } from "../lib/config-payload";
import { listEditorTexts } from "../lib/list-editor-texts";
import type { TabProps } from "../types";
import { formatApiError } from "../../../lib/api-error";

type Provider = "auto" | "dingtalk" | "json";

export function WebhookTab({ t, form }: TabProps) {
  const hook = buildConfigPayload(form.working).webhook;
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const test = async () => {
    setTesting(true);
    setResult(null);
    try {
      const answer = await settingsApi.testWebhook(getAtPath(form.working, "webhook") ?? hook);
      setResult(answer.ok ? { ok: true, text: t("settings.webhookTestOk") } : { ok: false, text: answer.detail || t("settings.webhookTestFail") });
    } catch (error) {
      setResult({ ok: false, text: formatApiError(error, t, t("settings.webhookTestFail")) });
    } finally {
      setTesting(false);
    }
  };
  return (
    <>
      <SettingsSection
        id="webhook"
        title={t("settings.sectionWebhook")}
        description={t("settings.sectionWebhookDesc")}
        keywords={[t("settings.webhookEnabled"), t("settings.webhookUrl"), t("settings.webhookProvider"), t("settings.webhookTimeout"), "webhook", hook.url]}
      >
        <SettingsRow label={t("settings.webhookEnabled")}>
          <Switch label={t("settings.webhookEnabled")} checked={hook.enabled} onChange={(v) => form.change("webhook.enabled", v)} testId="webhook-enabled" />
        </SettingsRow>
        <SettingsRow label={t("settings.webhookUrl")} stacked keywords={[hook.url]}>
          <TextField label={t("settings.webhookUrl")} value={hook.url} onChange={(v) => form.change("webhook.url", v)} placeholder="https://" mono testId="webhook-url" />
        </SettingsRow>
        <SettingsRow label={t("settings.webhookProvider")}>
          <SelectField<Provider>
            label={t("settings.webhookProvider")}
            value={hook.provider as Provider}
            onChange={(v) => form.change("webhook.provider", v)}
            options={[
              { value: "auto", label: t("settings.webhookProviderAuto") },
              { value: "dingtalk", label: t("settings.webhookProviderDingtalk") },
              { value: "json", label: t("settings.webhookProviderJson") },
            ]}
          />
        </SettingsRow>
        <SettingsRow label={t("settings.webhookTimeout")}>
          <NumberField label={t("settings.webhookTimeout")} value={hook.timeout_sec} min={1} max={60} step={1} defaultValue={8} clampOnBlur onChange={(v) => form.change("webhook.timeout_sec", v)} />
        </SettingsRow>
        <SettingsRow
          label={t("settings.webhookTest")}
          status={result && <SettingsBadge tone={result.ok ? "ok" : "error"} testId="webhook-test-result">{result.text}</SettingsBadge>}
        >
          <Button variant="secondary" size="sm" disabled={!hook.url.trim() || testing} onClick={() => void test()}>
            {t("settings.webhookTestBtn")}
          </Button>
        </SettingsRow>
      </SettingsSection>
      <SettingsSection id="webhook-events" title={t("settings.webhookEvents")} keywords={hook.events.map(String)}>
        <div className="sc-pad">
          <ListEditor
            items={hook.events.map(String)}
            onChange={(v) => form.change("webhook.events", v)}
            {...listEditorTexts(t)}
            inputLabel={t("settings.webhookEvents")}
            mono
            testId="webhook-events"
          />
          <SettingsNotice tone="neutral">{t("settings.webhookEventsNote")}</SettingsNotice>
        </div>
      </SettingsSection>
    </>
  );
}
