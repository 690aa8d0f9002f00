// Editor of player display-name aliases for the demos of a recording or a playback: loads each
// demo's roster, takes one replacement name per player and checks it.
import { useEffect, useState } from "react";
import { apiClient } from "../lib/api-client";
import type { TranslateFn } from "../lib/i18n/translate";
import { aliasNameError, type AliasDemo, type AliasValue } from "../lib/player-aliases";
import { Button } from "./ui/button";

interface RosterEntry {
  name: string;
  steamid64: string;
  team_number?: number;
}

export interface PlayerAliasEditorProps {
  demos: AliasDemo[];
  providedRosters?: Record<string, RosterEntry[]>;
  value: AliasValue;
  onChange: (value: AliasValue) => void;
  onReadyChange?: (ready: boolean) => void;
  disabled?: boolean;
  compact?: boolean;
  layout?: "card" | "rows";
  description?: string;
  t: TranslateFn;
}

function errorText(error: unknown): string {
  const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
  if (typeof detail === "string" && detail.trim()) return detail;
  return (error as Error)?.message || "";
}

export function PlayerAliasEditor({ demos, providedRosters, value, onChange, onReadyChange, disabled, layout = "card", description, t }: PlayerAliasEditorProps) {
  const [rosters, setRosters] = useState<Record<string, RosterEntry[]>>({});
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [retry, setRetry] = useState(0);
  const [chosen, setChosen] = useState(0);
  const demoKeys = demos.map((d) => `${d.key}|${d.id ?? ""}`).join("\n");

  useEffect(() => {
    let stale = false;
    if (!value.enabled) {
      onReadyChange?.(true);
      return;
    }
    onReadyChange?.(false);
    setLoading(true);
    setError("");
    (async () => {
      if (!demos.length) throw new Error(t("playerAliases.noDemo"));
      const next: Record<string, RosterEntry[]> = {};
      for (const demo of demos) {
        let roster = providedRosters?.[demo.key];
        if (!roster) {
          const numericId = Number(demo.id);
          const body = Number.isFinite(numericId) && numericId > 0 ? { id: numericId } : { path: demo.path };
          const { data } = await apiClient.post("demo/alias-roster", body);
          roster = Array.isArray(data?.players) ? data.players : [];
        }
        if (!roster!.length) throw new Error(t("playerAliases.noPlayers"));
        next[demo.key] = roster!;
      }
      return next;
    })().then(
      (next) => {
        if (stale) return;
        setRosters(next);
        setLoading(false);
        onReadyChange?.(true);
      },
      (e) => {
        if (stale) return;
        setLoading(false);
        setError(errorText(e));
      },
    );
    return () => {
      stale = true;
    };
  }, [value.enabled, demoKeys, retry, providedRosters]);

  const setDraft = (key: string, sid: string, name: string) =>
    onChange({ ...value, drafts: { ...value.drafts, [key]: { ...(value.drafts[key] ?? {}), [sid]: name } } });

  const shownDemos = layout === "rows" ? demos.slice(Math.min(chosen, Math.max(0, demos.length - 1)), Math.min(chosen, Math.max(0, demos.length - 1)) + 1) : demos;

  return (
    <section className={`alias-editor alias-${layout}`} data-testid="player-alias-editor">
      <header className="alias-header">
        <div>
          <h4>{t("playerAliases.title")}</h4>
          <p className="hint">{layout === "card" ? t("playerAliases.hint") : description || t("playerAliases.recordingHint")}</p>
          {layout === "card" && <p className="hint">{t("playerAliases.rules")}</p>}
        </div>
        <label className="switch-row">
          <input type="checkbox" role="switch" className="switch" checked={value.enabled} disabled={disabled} onChange={(e) => onChange({ ...value, enabled: e.target.checked })} data-testid="alias-enable" />
          <span>{t("playerAliases.enable")}</span>
        </label>
        {value.enabled && (
          <Button variant="ghost" size="sm" disabled={disabled} onClick={() => onChange({ ...value, drafts: {} })}>
            {t("playerAliases.reset")}
          </Button>
        )}
      </header>
      {value.enabled && (
        <div className="alias-body">
          {layout === "rows" && demos.length > 1 && (
            <label className="field">
              <span>{t("playerAliases.demoLabel")}</span>
              {demos.length <= 4 ? (
                <div className="segmented">
                  {demos.map((d, i) => (
                    <button type="button" key={d.key} className={i === chosen ? "segment-active" : ""} onClick={() => setChosen(i)}>
                      {d.label}
                    </button>
                  ))}
                </div>
              ) : (
                <select value={chosen} onChange={(e) => setChosen(Number(e.target.value))}>
                  {demos.map((d, i) => (
                    <option key={d.key} value={i}>
                      {d.label}
                    </option>
                  ))}
                </select>
              )}
            </label>
          )}
          {loading && <p className="hint">{t("playerAliases.loading")}</p>}
          {error && (
            <p className="text-error" data-testid="alias-error">
              {error}{" "}
              <button type="button" className="link" onClick={() => setRetry((n) => n + 1)}>
                {t("playerAliases.retry")}
              </button>
            </p>
          )}
          {!loading &&
            !error &&
            shownDemos.map((demo) => {
              const roster = rosters[demo.key] ?? [];
              const side = (p: RosterEntry) => {
                const s = layout === "rows" ? (demo.playerTeams?.[p.steamid64] ?? p.team_number) : p.team_number;
                return s === 2 || s === 3 ? s : 0;
              };
              return (
                <div key={demo.key} className="alias-demo">
                  {layout === "card" && <h5>{demo.label}</h5>}
                  {[2, 3, 0].map((team) => {
                    const group = roster.filter((p) => side(p) === team);
                    if (!group.length) return null;
                    const title = team === 0 ? t("playerAliases.otherPlayers") : demo.teamNames?.[team] || (team === 2 ? "T" : "CT");
                    return (
                      <div key={team} className="alias-group">
                        <div className="alias-group-title">{title}</div>
                        {group.map((p) => {
                          const draft = value.drafts[demo.key]?.[p.steamid64] ?? "";
                          const err = aliasNameError(draft);
                          return (
                            <label key={p.steamid64} className="alias-row">
                              <span className="alias-name" title={`${p.name} · ${p.steamid64}`}>
                                {p.name}
                              </span>
                              <input
                                aria-label={t("playerAliases.inputLabel", { name: p.name })}
                                placeholder={t("playerAliases.placeholder")}
                                spellCheck={false}
                                value={draft}
                                disabled={disabled}
                                aria-invalid={err ? true : undefined}
                                onChange={(e) => setDraft(demo.key, p.steamid64, e.target.value)}
                              />
                              {err && <span className="text-error">{t(err)}</span>}
                            </label>
                          );
                        })}
                      </div>
                    );
                  })}
                </div>
              );
            })}
        </div>
      )}
    </section>
  );
}
