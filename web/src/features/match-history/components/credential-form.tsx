import { useState } from "react";
import { Button } from "../../../components/ui/button";
import { apiClient } from "../../../lib/api-client";
import { readConnectionName } from "../../../lib/api/match-history";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { formatApiError } from "../../../lib/api-error";

export interface Credentials {
  steam_api_key: string;
  steam_id64: string;
  match_mode: "premier" | "competitive";
  match_count: 20 | 50 | 100;
}

export const STEAM_KEY_PAGE = "https://steamcommunity.com/dev/apikey";
export const STEAMID_LOOKUP_PAGE = "https://steamid.io/";

const detail = (error: unknown, t: TranslateFn, fallback: string) => formatApiError(error, t, fallback, { transportMessage: false });

// The Steam credential form: the stored key is never shown; an empty key field keeps it.
export function CredentialForm({ t, initial, onSaved, onCancel }: { t: TranslateFn; initial: Credentials; onSaved: () => Promise<void>; onCancel?: () => void }) {
  const [key, setKey] = useState("");
  const [id, setId] = useState(initial.steam_id64);
  const [mode, setMode] = useState(initial.match_mode);
  const [count, setCount] = useState(initial.match_count);
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [line, setLine] = useState<{ ok: boolean; text: string } | null>(null);

  const test = async () => {
    setTesting(true);
    setLine(null);
    try {
      const { data } = await apiClient.post("match-history/test-connection", { steam_api_key: key, steam_id64: id });
      setLine({ ok: true, text: t("match.credConnectSuccess", { name: readConnectionName(data) }) });
    } catch (e) {
      setLine({ ok: false, text: detail(e, t, t("match.credConnectFail")) });
    } finally {
      setTesting(false);
    }
  };

  const save = async () => {
    setSaving(true);
    setLine(null);
    try {
      const body: Record<string, unknown> = { steam_id64: id, match_mode: mode, match_count: count };
      if (key) body.steam_api_key = key;
      await apiClient.put("config", key ? { steam_api_key: key, ...body } : body);
      await onSaved();
    } catch (e) {
      setLine({ ok: false, text: detail(e, t, t("match.credSaveFail")) });
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="panel mh-cred" data-testid="mh-cred-form">
      <h2 className="panel-title">{t("match.credTitle")}</h2>
      <label className="field">
        Steam Web API Key
        <input type="password" autoComplete="off" value={key} onChange={(e) => setKey(e.target.value)} aria-label="Steam Web API Key" data-testid="mh-key" />
      </label>
      <a className="link" href={STEAM_KEY_PAGE} target="_blank" rel="noopener noreferrer">
        {t("match.credKeyLink")}
      </a>
      <label className="field">
        Steam64ID
        <input value={id} onChange={(e) => setId(e.target.value)} aria-label="Steam64ID" className="mono" data-testid="mh-id" />
      </label>
      <a className="link" href={STEAMID_LOOKUP_PAGE} target="_blank" rel="noopener noreferrer">
        {t("match.credIdLink")}
      </a>
      <div className="toolbar">
        <div className="segmented" role="radiogroup" aria-label={t("match.credMode")}>
          {(["premier", "competitive"] as const).map((m) => (
            <button key={m} type="button" role="radio" aria-checked={mode === m} className={mode === m ? "segment-active" : ""} onClick={() => setMode(m)}>
              {t(m === "premier" ? "match.credModePremier" : "match.credModeCompetitive")}
            </button>
          ))}
        </div>
        <select aria-label={t("match.credCount")} value={count} onChange={(e) => setCount(Number(e.target.value) as Credentials["match_count"])}>
          {[20, 50, 100].map((n) => (
            <option key={n} value={n}>
              {t("match.credCountOption", { n })}
            </option>
          ))}
        </select>
      </div>
      <p className="hint">{t("match.credSecurityNote")}</p>
      {line && (
        <div className={line.ok ? "mh-ok" : "mh-error"} data-testid="mh-cred-message">
          {line.text}
        </div>
      )}
      <div className="toolbar">
        <Button variant="secondary" disabled={testing} onClick={() => void test()}>
          {t("match.credTestBtn")}
        </Button>
        <Button disabled={saving || (!key && !id)} onClick={() => void save()} data-testid="mh-save">
          {t("match.credSaveBtn")}
        </Button>
        {onCancel && (
          <Button variant="ghost" onClick={onCancel}>
            {t("common.cancel")}
          </Button>
        )}
      </div>
    </section>
  );
}
