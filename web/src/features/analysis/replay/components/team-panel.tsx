// One team's side panel of the 2D replay: per player the spectator-HUD information at the
// current sample.
import { useEffect, useRef, useState } from "react";
import { useLocaleStore } from "../../../../lib/i18n/locale-store";
import { localizeItemName } from "../../../../lib/items/weapon-catalog";
import { useT } from "../../../../lib/i18n/use-t";
import type { ReplayPlayer } from "../lib/binary-replay";
import { killIconStem } from "../lib/kill-icon-stem";
import { cleanText } from "../lib/replay-text";
import { heldWeapon, utilityGroups } from "../lib/team-stats";
import { HudIcon } from "./kill-icons";

interface Props {
  title: string;
  teamKey: "a" | "b";
  side: string | undefined;
  roster: { name: string }[];
  players: ReplayPlayer[];
  bombCarrier: string;
  live: Map<string, { kills: number; deaths: number }>;
  stars: Map<string, number>;
  exposure: Map<string, { smoked: boolean; burning: boolean }>;
}

// Only the players the demo gives: a team of fewer (its bots are not tracked) shows fewer
// rows, never filler ones.
export function TeamPanel(p: Props) {
  const t = useT();
  const rows = p.roster.filter((r) => cleanText(r.name)).slice(0, 5);
  const byName = new Map(p.players.map((pl) => [cleanText(pl.name).toLowerCase(), pl]));
  const alive = rows.filter((r) => byName.get(cleanText(r.name).toLowerCase())?.is_alive !== false).length;
  const side = (p.side ? p.side.toUpperCase() : "") || (p.teamKey === "a" ? "T" : "CT");
  return (
    <section className={`team-panel team-panel-${p.teamKey} ${p.teamKey === "b" ? "team-panel-mirrored" : ""}`} data-testid={`team-panel-${p.teamKey}`}>
      <header className="team-panel-head">
        <span className={`side-badge side-${side.toLowerCase()}`}>{side}</span>
        <strong>{p.title}</strong>
        <span className="mono">{`${alive}/${rows.length}`}</span>
      </header>
      {!rows.length && <p className="muted team-panel-empty">{t("analysis.replay.noTrackedPlayers")}</p>}
      {rows.map((entry, i) => {
        const name = cleanText(entry.name);
        const state = byName.get(name.toLowerCase());
        return (
          <PlayerSlot
            key={i}
            index={i}
            teamKey={p.teamKey}
            name={name}
            state={state}
            carrier={name.toLowerCase() === p.bombCarrier.toLowerCase()}
            live={p.live.get(name.toLowerCase())}
            stars={p.stars.get(name.toLowerCase()) ?? 0}
            exposure={p.exposure.get(name.toLowerCase())}
            t={t}
          />
        );
      })}
    </section>
  );
}

function PlayerSlot({ index, teamKey, name, state, carrier, live, stars, exposure, t }: {
  index: number;
  teamKey: "a" | "b";
  name: string;
  state?: ReplayPlayer;
  carrier: boolean;
  live?: { kills: number; deaths: number };
  stars: number;
  exposure?: { smoked: boolean; burning: boolean };
  t: ReturnType<typeof useT>;
}) {
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const aliveNow = state?.is_alive !== false;
  const health = state ? Math.min(100, Math.max(0, Math.round(state.health))) : aliveNow ? 100 : 0;
  const [flash, setFlash] = useState(false);
  const previous = useRef(health);
  useEffect(() => {
    if (aliveNow && health < previous.current) {
      setFlash(true);
      const timer = setTimeout(() => setFlash(false), 420);
      previous.current = health;
      return () => clearTimeout(timer);
    }
    previous.current = health;
  }, [health, aliveNow]);
  const weapon = heldWeapon(state);
  const weaponLabel = String(localizeItemName(weapon, locale));
  if (!state)
    return (
      <div className="player-slot player-slot-absent" data-testid="player-slot">
        <div className="player-slot-top">
          <span className="slot-number mono">{teamKey === "a" ? index : index + 5}</span>
          <span className="slot-name">{name}</span>
          <span className="mono slot-money">—</span>
        </div>
        <div className="player-slot-mid">
          <span className="mono muted">{`${live?.kills ?? 0} / ${live?.deaths ?? 0}`}</span>
          <span className="muted">{t("analysis.replay.notInFrame")}</span>
        </div>
      </div>
    );
  const groups = utilityGroups(state?.inventory ?? []);
  const slot = teamKey === "a" ? index : index + 5;
  const blinded = aliveNow && (state?.flash_duration ?? 0) > 0.01;
  const classes = ["player-slot", aliveNow ? "" : "player-slot-dead", flash ? "player-slot-hit" : "", blinded ? "player-slot-blind" : "", aliveNow && exposure?.smoked ? "player-slot-smoked" : "", aliveNow && exposure?.burning ? "player-slot-burning" : ""];
  return (
    <div className={classes.filter(Boolean).join(" ")} data-testid="player-slot">
      <div className="player-slot-top">
        <span className="slot-number mono">{slot}</span>
        <span className="slot-name">{name}</span>
        <span className="mono slot-money">{`$${Math.max(0, state?.money ?? 0).toLocaleString("en-US")}`}</span>
      </div>
      <div className="player-slot-mid">
        <span className="mono muted">{`${live?.kills ?? 0} / ${live?.deaths ?? 0}`}</span>
        <span className="slot-stars" aria-label={t("analysis.replay.roundKills", { player: name, n: stars })}>
          {"★".repeat(Math.min(5, stars))}
        </span>
        <HudIcon stems={[killIconStem(weapon, "", "knife"), "knife"]} title={t("analysis.replay.currentWeapon", { player: name, weapon: weaponLabel })} className="hud-icon-weapon" />
        {carrier && <HudIcon stems={["c4"]} title={t("analysis.replay.carryingC4")} />}
        {state?.has_defuser && <HudIcon stems={["defuser"]} title={t("analysis.replay.carryingKit")} />}
        {groups.map((g) => {
          const label = t(g.labelKey);
          const quantity = g.count > 1 ? t("analysis.replay.quantity", { n: g.count }) : "";
          return (
            <span key={g.kind} className="slot-utility" aria-label={t("analysis.replay.carrying", { player: name, label, quantity })}>
              {Array.from({ length: Math.min(4, g.count) }, (_, k) => (
                <HudIcon key={k} stems={[g.icon]} title={g.count > 1 ? `${label} ×${g.count}` : label} />
              ))}
            </span>
          );
        })}
      </div>
      <div className="player-slot-bottom">
        <span className="health-track">
          <span className="health-fill" style={{ width: `${health}%` }} />
        </span>
        <span className="mono">{health}</span>
        {(state?.armor ?? 0) > 0 && (
          <span className="slot-armor" title={state?.has_helmet ? t("analysis.replay.helmetKevlar") : t("analysis.replay.kevlar")}>
            <HudIcon stems={[state?.has_helmet ? "armor_helmet" : "armor"]} title={state?.has_helmet ? t("analysis.replay.helmetKevlar") : t("analysis.replay.kevlar")} />
            <span className="mono">{state?.armor}</span>
          </span>
        )}
      </div>
    </div>
  );
}
