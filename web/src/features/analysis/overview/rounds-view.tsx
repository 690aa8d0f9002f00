// The rounds view: filters, the round list and the selected round with its events.
import { useMemo, useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemName } from "../../../lib/items/weapon-catalog";
import { KillIcons } from "../replay/components/kill-icons";
import type { ReplayEvent } from "../replay/lib/replay-types";
import { COUNT_WORDS, teamOfName, type NormalizedWorkspace, type TeamKey, type WorkspaceRound } from "./normalize-workspace";
import { mmss } from "../../../lib/number-texts";
import { buyLabel, teamBuy, teamColor } from "./view-format";
import { killerName, victimName } from "../lib/killer-label";

type Filter = { winner: string; side: string; buy: string; site: string; first: string; end: string; keyOnly: boolean };
const FILTER_LABELS: Record<keyof Filter, string> = {
  winner: "analysis.rounds.filterWinner",
  side: "analysis.rounds.filterSide",
  buy: "analysis.rounds.filterBuy",
  site: "analysis.rounds.filterSite",
  first: "analysis.rounds.filterFirst",
  end: "analysis.rounds.filterEnd",
  keyOnly: "analysis.rounds.keyOnly",
};
const NONE: Filter = { winner: "all", side: "all", buy: "all", site: "all", first: "all", end: "all", keyOnly: false };
// Round tags in either language of the answer.
const KEY_TAG = /[2-5]K|翻盘|爆头|下包|残局|Upset|Headshot|Bomb Plant|Clutch/;
const HAS_CHINESE = /[\u4e00-\u9fff]/;
const lower = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

export function endKind(r: WorkspaceRound): "defuse" | "explosion" | "ct_elimination" | "t_elimination" {
  const reason = lower(r.end_reason);
  if (reason.includes("defus")) return "defuse";
  if (reason.includes("bombed") || reason.includes("explode") || reason.includes("targetbomb")) return "explosion";
  const side = r.winner_team_key === "a" ? r.team_a_side : r.winner_team_key === "b" ? r.team_b_side : undefined;
  return side === "CT" ? "ct_elimination" : "t_elimination";
}

export function filterRounds(ws: NormalizedWorkspace, f: Filter): WorkspaceRound[] {
  const teams = teamOfName(ws.players);
  return ws.rounds.filter((r) => {
    const winSide = r.winner_team_key === "a" ? r.team_a_side : r.winner_team_key === "b" ? r.team_b_side : undefined;
    if (f.winner !== "all" && r.winner_team_key !== f.winner) return false;
    if (f.side !== "all" && winSide !== f.side) return false;
    if (f.buy !== "all" && r.team_a_economy !== f.buy && r.team_b_economy !== f.buy) return false;
    if (f.site !== "all" && (f.site === "none" ? Boolean(r.site) : String(r.site ?? "").toUpperCase() !== f.site)) return false;
    if (f.first !== "all") {
      const first = r.events.find((e) => e.type === "kill");
      if (!first || teams.get(lower(first.actor)) !== f.first) return false;
    }
    if (f.end !== "all" && endKind(r) !== f.end) return false;
    if (f.keyOnly && !(r.tags ?? []).some((tag) => KEY_TAG.test(String(tag)))) return false;
    return true;
  });
}

export function displayedHeadline(t: TranslateFn, locale: string, r: WorkspaceRound, names: { a: string; b: string }): string {
  const headline = r.headline ?? "";
  if (locale !== "en") return headline;
  if (!r.winner_team_key && (HAS_CHINESE.test(headline) || !headline)) return t("analysis.rounds.headlineNoWinner", { n: r.round_number });
  const winner = r.winner_team_key ? names[r.winner_team_key] : t("analysis.rounds.roundWinner");
  const n = (w: string) => COUNT_WORDS[w] ?? Number(w);
  let m = /^(.+?) (双|三|四|五|\d+)杀未能赢下回合，/.exec(headline);
  if (m) return t("analysis.rounds.headlineLostMultikill", { player: m[1], n: n(m[2]), winner });
  m = /^(.+?) (双|三|四|五|\d+)杀帮助 /.exec(headline);
  if (m) return t("analysis.rounds.headlineWonMultikill", { player: m[1], n: n(m[2]), winner });
  m = /^(.+?) (双|三|四|五|\d+)杀守住 ([AB]) 区/.exec(headline);
  if (m) return t("analysis.rounds.headlineHold", { player: m[1], n: n(m[2]), site: m[3] });
  if (headline.endsWith(" 强起翻盘")) return t("analysis.rounds.headlineForce", { winner });
  if (headline.endsWith(" 经济翻盘")) return t("analysis.rounds.headlineEconomy", { winner });
  if (!HAS_CHINESE.test(headline)) return headline;
  if (r.site) return t("analysis.rounds.headlinePlant", { winner, site: String(r.site) });
  return t("analysis.rounds.headlineWin", { winner, n: r.round_number });
}

// The detail's title: the round's label and its headline, or the headline alone where it names
// the round itself ("Round 1: no winner", "Alpha won Round 1"), so the label is not said twice.
export function roundTitle(t: TranslateFn, locale: string, r: WorkspaceRound, names: { a: string; b: string }): string {
  const label = t("analysis.rounds.roundN", { n: r.round_number });
  const headline = displayedHeadline(t, locale, r, names);
  if (!headline) return label;
  const at = headline.indexOf(label);
  const namesRound = at !== -1 && !/\d/.test(headline.charAt(at + label.length));
  return namesRound ? headline : `${label} · ${headline}`;
}

export function roundEvents(r: WorkspaceRound): ReplayEvent[] {
  const start = Number(r.start_tick ?? r.freeze_end_tick ?? -Infinity);
  const end = Number(r.end_tick ?? Infinity);
  const seen = new Set<string>();
  let explode = false;
  let defuse = false;
  return r.events.filter((e) => {
    const tick = Number(e.tick ?? 0);
    if (tick < start || tick > end) return false;
    if (e.type === "explode") {
      if (explode) return false;
      explode = true;
    }
    if (e.type === "defuse") {
      if (defuse) return false;
      defuse = true;
    }
    const id = JSON.stringify([e.type, e.tick, e.actor, e.target, e.kind]);
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}

export function RoundsView({ t, locale, ws, selectedRound, onSelectRound, onOpenReplayRound }: {
  t: TranslateFn;
  locale: string;
  ws: NormalizedWorkspace;
  selectedRound: number | null;
  onSelectRound: (n: number) => void;
  onOpenReplayRound: (n: number) => void;
}) {
  const [f, setF] = useState<Filter>(NONE);
  const names = { a: ws.team_a_name, b: ws.team_b_name };
  const teams = useMemo(() => teamOfName(ws.players), [ws.players]);
  const shown = useMemo(() => filterRounds(ws, f), [ws, f]);
  if (!ws.rounds.length)
    return (
      <section className="panel">
        <h3 className="panel-title">{t("analysis.rounds.listTitle")}</h3>
        <p className="muted">{t("analysis.rounds.none")}</p>
      </section>
    );
  const selected = shown.find((r) => r.round_number === selectedRound) ?? shown[0];
  const select = (key: keyof Filter, options: [string, string][]) => (
    <label className="field-inline">
      <span className="muted">{t(FILTER_LABELS[key])}</span>
      <select value={String(f[key])} onChange={(e) => setF({ ...f, [key]: e.target.value })} data-testid={`filter-${key}`}>
        <option value="all">{t("analysis.rounds.all")}</option>
        {options.map(([v, label]) => (
          <option key={v} value={v}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
  const winSide = (r: WorkspaceRound) => (r.winner_team_key === "a" ? r.team_a_side : r.winner_team_key === "b" ? r.team_b_side : undefined);
  const teamOf = (name: unknown) => teams.get(lower(name)) ?? null;
  const weapon = (e: ReplayEvent) => String(localizeItemName(String(e.weapon ?? ""), locale) ?? "");
  const eventText = (e: ReplayEvent) => {
    switch (e.type) {
      case "grenade":
        return t("analysis.rounds.threw", { grenade: String(localizeItemName(String(e.kind ?? ""), locale)) });
      case "plant":
        return t("analysis.rounds.planted", { site: String(e.site ?? "") });
      case "defuse":
        return t("analysis.rounds.defused");
      case "bomb_pickup":
        return t("analysis.rounds.pickedUp");
      case "bomb_drop":
        return t("analysis.rounds.dropped");
      case "explode":
        return t("analysis.rounds.exploded");
      default:
        return t("analysis.rounds.matchEvent");
    }
  };
  return (
    <div className="rounds-view" data-testid="rounds-view">
      <section className="panel rounds-filters">
        {select("winner", [
          ["a", t("analysis.rounds.teamWon", { name: names.a })],
          ["b", t("analysis.rounds.teamWon", { name: names.b })],
        ])}
        {select("side", [
          ["CT", "CT"],
          ["T", "T"],
        ])}
        {select("buy", ["pistol", "eco", "force", "semi", "full"].map((b) => [b, buyLabel(t, b)]))}
        {select("site", [
          ["A", "A"],
          ["B", "B"],
          ["none", t("analysis.rounds.noSite")],
        ])}
        {select("first", [
          ["a", names.a],
          ["b", names.b],
        ])}
        {select("end", [
          ["defuse", t("analysis.rounds.endDefuse")],
          ["explosion", t("analysis.rounds.endExplosion")],
          ["ct_elimination", t("analysis.rounds.endCt")],
          ["t_elimination", t("analysis.rounds.endT")],
        ])}
        <label className="field-inline">
          <input type="checkbox" checked={f.keyOnly} onChange={(e) => setF({ ...f, keyOnly: e.target.checked })} />
          {t("analysis.rounds.keyOnly")}
        </label>
        <span className="muted" data-testid="rounds-counter">{t("analysis.rounds.counter", { shown: shown.length, total: ws.rounds.length })}</span>
      </section>
      {!selected ? (
        <section className="panel empty-state">
          <h3>{t("analysis.rounds.noMatch")}</h3>
          <p className="muted">{t("analysis.rounds.noMatchHint")}</p>
        </section>
      ) : (
        <div className="rounds-grid">
          <section className="panel round-list">
            <p className="muted">{t("analysis.rounds.listHint", { n: shown.length })}</p>
            {shown.map((r) => (
              <button key={r.round_number} type="button" className={`round-row ${r === selected ? "round-row-active" : ""}`} data-testid="round-row" onClick={() => onSelectRound(r.round_number)}>
                <span className="mono round-row-number">{`R${r.round_number}`}</span>
                <span className="round-row-headline" data-testid="round-row-headline">{displayedHeadline(t, locale, r, names)}</span>
                <span className="round-row-facts">
                  <span className="mono" data-testid="round-row-score">{`${r.team_a_score_after} : ${r.team_b_score_after}`}</span>
                  {r.site && <span className="muted">{t("analysis.rounds.site", { site: String(r.site) })}</span>}
                  <span className="mono muted">{mmss(r.duration_seconds)}</span>
                  <span>{winSide(r) ? t("analysis.rounds.sideWon", { side: String(winSide(r)) }) : "—"}</span>
                </span>
              </button>
            ))}
          </section>
          <section className="panel round-detail" data-testid="round-detail">
            <h3 data-testid="round-detail-title">{roundTitle(t, locale, selected, names)}</h3>
            <p>
              {selected.winner_team_key ? t("analysis.rounds.teamWonRound", { name: names[selected.winner_team_key] }) : t("analysis.rounds.noWinner")} · {mmss(selected.duration_seconds)}
            </p>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => onOpenReplayRound(selected.round_number)}>
              {t("analysis.rounds.openReplay")}
            </button>
            <div className="round-buys">
              {(["a", "b"] as TeamKey[]).map((k) => (
                <span key={k} style={{ color: teamColor(k) }}>
                  {names[k]} · {teamBuy(t, k === "a" ? selected.team_a_economy : selected.team_b_economy, k === "a" ? selected.team_a_equipment_value : selected.team_b_equipment_value)}
                </span>
              ))}
              <span className="mono">{`${selected.team_a_score_after} : ${selected.team_b_score_after}`}</span>
            </div>
            {(() => {
              const events = roundEvents(selected);
              if (!events.length) return <p className="muted">{t("analysis.rounds.noEvents")}</p>;
              return (
                <>
                  <p className="muted">{t("analysis.rounds.eventCount", { n: events.length })}</p>
                  {events.map((e, i) => (
                    <div key={i} className={`round-event round-event-${e.type}`} data-testid="round-event">
                      <span className="mono muted">{String(e.time_text ?? "")}</span>
                      <span style={{ color: teamColor(teamOf(e.actor)) }} data-testid="round-event-actor">
                        {e.type === "kill" ? killerName(t, e) : e.actor || (e.type === "explode" ? "C4" : t("analysis.rounds.matchEvent"))}
                      </span>
                      {e.type === "kill" ? (
                        <>
                          <KillIcons event={e} weaponName={weapon(e)} weaponKey={String(e.weapon_key ?? e.weapon ?? "")} />
                          <span style={{ color: teamColor(teamOf(e.target)) }}>{victimName(t, e)}</span>
                        </>
                      ) : (
                        <span>{eventText(e)}</span>
                      )}
                    </div>
                  ))}
                </>
              );
            })()}
          </section>
        </div>
      )}
    </div>
  );
}
