// Lets the user type replacement display names per player for the copy of each demo the
// game shows. The drafts belong to the caller; the editor loads the rosters and validates.
import { useEffect, useRef, useState } from "react";
import "./player-alias-editor.css";
import { apiClient } from "../../lib/api-client";
import { readAliasRoster } from "../../lib/api/recording";
import { useT } from "../../lib/i18n/use-t";
import { aliasNameError, groupRoster, type AliasDemo, type AliasValue, type RosterEntry } from "../../lib/player-aliases";
import { formatApiError } from "../../lib/api-error";

export interface PlayerAliasEditorProps {
  demos: readonly AliasDemo[];
  providedRosters?: Record<string, RosterEntry[]>;
  value: AliasValue;
  onChange: (value: AliasValue) => void;
  onReadyChange?: (ready: boolean) => void;
  disabled?: boolean;
  compact?: boolean;
  layout?: "card" | "rows";
  description?: string;
}

async function fetchRoster(demo: AliasDemo): Promise<RosterEntry[]> {
  const body = typeof demo.id === "number" && demo.id > 0 ? { id: demo.id } : { path: demo.path };
  const { data } = await apiClient.post("demo/alias-roster", body);
  return readAliasRoster(data);
}

export function PlayerAliasEditor({ demos, providedRosters, value, onChange, onReadyChange, disabled, compact, layout = "card", description }: PlayerAliasEditorProps) {
  const t = useT();
  const [rosters, setRosters] = useState<Record<string, RosterEntry[]>>({});
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [retry, setRetry] = useState(0);
  const [chosen, setChosen] = useState(0);
  const generation = useRef(0);
  const readyRef = useRef(onReadyChange);
  readyRef.current = onReadyChange;
  const demoKeys = demos.map((d) => `${d.key}|${d.id ?? ""}`).join("\n");

  useEffect(() => {
    const gen = ++generation.current;
    if (!value.enabled) {
      readyRef.current?.(true);
      return;
    }
    readyRef.current?.(false);
    setLoading(true);
    setError("");
    void (async () => {
      try {
        if (demos.length === 0) throw new Error(t("playerAliases.noDemo"));
        const loaded: Record<string, RosterEntry[]> = {};
        for (const demo of demos) {
          const roster = providedRosters?.[demo.key] ?? (await fetchRoster(demo));
          if (gen !== generation.current) return;
          if (roster.length === 0) throw new Error(t("playerAliases.noPlayers"));
          loaded[demo.key] = roster;
        }
        if (gen !== generation.current) return;
        setRosters(loaded);
        readyRef.current?.(true);
      } catch (e) {
        if (gen === generation.current) setError(formatApiError(e, t));
      } finally {
        if (gen === generation.current) setLoading(false);
      }
    })();
    return () => {
      generation.current += 1;
    };
    // the demo list is compared by its keys
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value.enabled, demoKeys, retry, providedRosters]);

  const setDraft = (demoKey: string, steamid: string, name: string) => {
    onChange({ ...value, drafts: { ...value.drafts, [demoKey]: { ...(value.drafts[demoKey] ?? {}), [steamid]: name } } });
  };

  const rows = layout === "rows";
  const shownDemos = rows ? demos.slice(Math.min(chosen, Math.max(0, demos.length - 1)), Math.min(chosen, Math.max(0, demos.length - 1)) + 1) : demos;

  const groupTitle = (demo: AliasDemo, side: 2 | 3 | 0) => {
    if (side === 0) return t("playerAliases.otherPlayers");
    return demo.teamNames?.[side] || (side === 2 ? "T" : "CT");
  };

  return (
    <div className={`alias-editor alias-${layout} ${compact ? "alias-compact" : ""}`} data-testid="player-alias-editor">
      <div className="alias-head">
        <div>
          <div className="strong">{t("playerAliases.title")}</div>
          <div className="hint">{rows ? description || t("playerAliases.recordingHint") : t("playerAliases.hint")}</div>
        </div>
        <div className="toolbar">
          {value.enabled && (
            <button type="button" className="btn btn-ghost btn-sm" disabled={disabled} onClick={() => onChange({ ...value, drafts: {} })}>
              {t("playerAliases.reset")}
            </button>
          )}
          <label className="alias-enable">
            <input type="checkbox" role="switch" checked={value.enabled} disabled={disabled} onChange={(e) => onChange({ ...value, enabled: e.target.checked })} aria-label={t("playerAliases.enable")} />
            {t("playerAliases.enable")}
          </label>
        </div>
      </div>
      {!rows && <div className="hint alias-rules">{t("playerAliases.rules")}</div>}
      {value.enabled && (
        <>
          {loading && <div className="hint">{t("playerAliases.loading")}</div>}
          {error && (
            <div className="alias-error" role="alert">
              <span>{error}</span>
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => setRetry((r) => r + 1)}>
                {t("playerAliases.retry")}
              </button>
            </div>
          )}
          {!loading && !error && rows && demos.length > 1 && (
            <label className="field">
              {t("playerAliases.demoLabel")}
              {demos.length <= 4 ? (
                <span className="segmented" role="radiogroup" aria-label={t("playerAliases.demoLabel")}>
                  {demos.map((d, i) => (
                    <button key={d.key} type="button" role="radio" aria-checked={i === chosen} className={i === chosen ? "segment-active" : ""} onClick={() => setChosen(i)}>
                      {d.label}
                    </button>
                  ))}
                </span>
              ) : (
                <select value={chosen} onChange={(e) => setChosen(Number(e.target.value))} aria-label={t("playerAliases.demoLabel")}>
                  {demos.map((d, i) => (
                    <option key={d.key} value={i}>
                      {d.label}
                    </option>
                  ))}
                </select>
              )}
            </label>
          )}
          {!loading &&
            !error &&
            shownDemos.map((demo) => (
              <div key={demo.key} className="alias-demo" data-demo={demo.key}>
                {!rows && <div className="alias-demo-label strong">{demo.label}</div>}
                {groupRoster(rosters[demo.key] ?? [], demo, rows).map((group) => (
                  <div key={group.side} className="alias-group">
                    <div className="alias-group-title">{groupTitle(demo, group.side)}</div>
                    {group.players.map((p) => {
                      const draft = value.drafts[demo.key]?.[p.steamid64] ?? "";
                      const problem = aliasNameError(draft);
                      return (
                        <div key={p.steamid64} className="alias-player">
                          <span className="alias-name" title={`${p.name} · ${p.steamid64}`}>
                            {p.name}
                          </span>
                          <input
                            value={draft}
                            disabled={disabled}
                            spellCheck={false}
                            aria-label={t("playerAliases.inputLabel", { name: p.name })}
                            aria-invalid={problem ? true : undefined}
                            className={problem ? "alias-invalid" : ""}
                            placeholder={t("playerAliases.placeholder")}
                            onChange={(e) => setDraft(demo.key, p.steamid64, e.target.value)}
                          />
                          {problem && <span className="text-error alias-problem">{t(problem)}</span>}
                        </div>
                      );
                    })}
                  </div>
                ))}
              </div>
            ))}
        </>
      )}
    </div>
  );
}
