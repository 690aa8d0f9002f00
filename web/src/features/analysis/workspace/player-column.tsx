// Left column of the workspace: the match summary card and the player list by team.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { demoLengthText } from "../../../lib/number-texts";
import { playerColorStyle } from "../lib/player-color";
import type { RosterEntry } from "../../../lib/workspace-types";
import { displayNameOf, playerKeyOf, shortIdOf, steamIdOf } from "../lib/roster";
import type { NormalizedWorkspace } from "../overview/normalize-workspace";
import { mapLabel, splitRoster } from "./workspace-teams";

interface Props {
  t: TranslateFn;
  roster: RosterEntry[];
  ws: NormalizedWorkspace;
  names: { a: string; b: string };
  scores: { a: number; b: number };
  rounds: number;
  durationMins: number;
  mapName: string;
  activeKey: string;
  parsing: boolean;
  parsedCount: number;
  avatars: Record<string, string>;
  onSelect: (key: string) => void;
}

export function PlayerColumn(p: Props) {
  const { t } = p;
  const teams = splitRoster(p.roster);
  const statsOf = (entry: Record<string, unknown>) => p.ws.players.find((w) => w.name.toLowerCase() === displayNameOf(entry).toLowerCase());
  const team = (key: "a" | "b", list: Record<string, unknown>[]) => (
    <div className={`roster-team roster-team-${key}`} key={key}>
      <div className="roster-team-head">
        <span className={`team-bar team-bar-${key}`} />
        <span>{p.names[key]}</span>
      </div>
      {list.map((entry, i) => {
        const pk = playerKeyOf(entry);
        const name = displayNameOf(entry) || pk;
        const stats = statsOf(entry);
        const style = playerColorStyle({ ...(stats ?? {}), ...entry }, key === "a" ? "blue" : "amber");
        const active = pk === p.activeKey;
        const avatar = p.avatars[steamIdOf(entry)];
        const adr = typeof stats?.adr === "number" ? String(Math.round(stats.adr)) : "—";
        return (
          <button
            type="button"
            key={`${pk}-${i}`}
            className={`roster-player ${active ? "roster-player-active" : ""}`}
            style={active ? { borderColor: style.color, background: style.background } : undefined}
            data-testid="roster-player"
            aria-pressed={active}
            onClick={() => p.onSelect(pk)}
          >
            {avatar ? <img className="avatar" src={avatar} alt="" /> : <span className="avatar avatar-letter" style={{ color: style.color }}>{name.charAt(0).toUpperCase()}</span>}
            <span className="roster-player-text">
              <span className="roster-player-name">{name}</span>
              <span className="mono muted">
                {`#${shortIdOf(entry)} · `}
                <span className="roster-player-kd">{`${Number(stats?.kills ?? 0)} / ${Number(stats?.deaths ?? 0)}`}</span>
              </span>
            </span>
            <span className="mono roster-adr">
              <span className="muted">ADR</span> {adr}
            </span>
          </button>
        );
      })}
    </div>
  );
  return (
    <aside className="workspace-left">
      <section className="panel match-summary" data-testid="match-summary">
        <h2 className="panel-title">{t("analysis.ws.matchOverview")}</h2>
        <div className="match-summary-map">{mapLabel(p.mapName) || t("analysis.ws.unknownMap")}</div>
        <div className="muted">{t("analysis.ws.rounds", { n: p.rounds })}</div>
        <div className="match-summary-score">
          <span className="team-a">{p.names.a}</span>
          <span className="mono score">{`${p.scores.a} : ${p.scores.b}`}</span>
          <span className="team-b">{p.names.b}</span>
        </div>
        {p.durationMins > 0 && <div className="muted">{demoLengthText(p.durationMins, t)}</div>}
      </section>
      <section className="panel" data-testid="player-list">
        <div className="panel-head">
          <h2 className="panel-title">{t("analysis.ws.selectPlayer")}</h2>
          <span className="muted">{p.parsing ? t("analysis.ws.parsingFullMatch") : t("analysis.ws.parsedCount", { parsed: p.parsedCount, total: p.roster.length })}</span>
        </div>
        {team("a", teams.a)}
        {team("b", teams.b)}
      </section>
    </aside>
  );
}
