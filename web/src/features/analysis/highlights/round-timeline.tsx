// The round timeline of the focused player and the kills grouped by weapon.
import { useMemo, useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { EventRow } from "./event-row";
import { QueueButton } from "./clip-parts";
import { buildWeaponKillClip, timelineRows, weaponGroups } from "./weapon-groups";
import type { JsonObject } from "../../../lib/api/narrow";
import { onTabListKeyDown, tabStop } from "../../../components/ui/tab-list-keys";


export interface TimelineActions {
  isEventQueued: (e: JsonObject, row: JsonObject | null) => boolean;
  isRoundQueued: (row: JsonObject) => boolean;
  addEvent: (e: JsonObject, row: JsonObject | null) => void;
  removeEvent: (e: JsonObject, row: JsonObject | null) => void;
  addRound: (row: JsonObject) => void;
  removeRound: (row: JsonObject) => void;
  addEvents: (events: JsonObject[]) => void;
}

const kindOf = (e: JsonObject) => e.type ?? e.record_type;

export function RoundTimeline({ t, locale, timeline, focus, actions, merge, onMerge }: {
  t: TranslateFn;
  locale: string;
  timeline: unknown;
  focus: string;
  actions: TimelineActions;
  merge: boolean;
  onMerge: (on: boolean) => void;
}) {
  const rows = timelineRows(timeline);
  return (
    <section className="round-timeline" data-testid="round-timeline">
      <div className="panel-head">
        <h3 className="panel-title">{t("analysis.timeline.title")}</h3>
        <label className="field-inline" title={t("analysis.timeline.mergeTip")}>
          <input type="checkbox" checked={merge} onChange={(e) => onMerge(e.target.checked)} />
          <span>{t("analysis.timeline.merge")}</span>
        </label>
      </div>
      {!rows.length && <p className="empty-state">{t("analysis.timeline.empty")}</p>}
      {rows.map((row, i) => {
        const n = Number(row.round_number ?? row.round);
        const events = (Array.isArray(row.events) ? row.events : []) as JsonObject[];
        const stats = (row.player_stats ?? row.summary ?? {}) as JsonObject;
        const kills = Number(stats.kills ?? 0);
        const deaths = Number(stats.deaths ?? 0);
        const killEvents = events.filter((e) => kindOf(e) === "kill");
        const deathEvents = events.filter((e) => kindOf(e) === "death");
        const roundQueued = actions.isRoundQueued(row);
        return (
          <div className="timeline-round" key={`${n}-${i}`} data-testid="timeline-round">
            <div className="timeline-round-head">
              <span
                className={`timeline-dot ${kills > 0 ? "timeline-dot-kill" : ""} ${deaths > 0 ? "timeline-dot-death" : ""} ${kills >= 3 ? "timeline-dot-glow" : ""} ${row.result === "win" ? "timeline-dot-win" : row.result === "loss" ? "timeline-dot-loss" : ""}`}
              />
              <strong>{t("analysis.clip.roundN", { n })}</strong>
              <span>{row.result === "win" ? t("analysis.timeline.win") : row.result === "loss" ? t("analysis.timeline.loss") : "—"}</span>
              <span className="muted">{String(row.side ?? "")}</span>
              <span className="mono muted">{String(row.score_text ?? "—")}</span>
            </div>
            <div className="timeline-round-body">
              <div className="timeline-events">
                {events.map((e, j) => (
                  <EventRow
                    key={String(e.id ?? j)}
                    t={t}
                    locale={locale}
                    event={{ ...e, round: e.round ?? n }}
                    focus={focus}
                    inTimeline
                    queued={actions.isEventQueued(e, row)}
                    onAdd={() => actions.addEvent(e, row)}
                    onRemove={() => actions.removeEvent(e, row)}
                  />
                ))}
              </div>
              <aside className="timeline-side">
                <span className="muted">{t("analysis.timeline.thisRound")}</span>
                <span className="mono">{`K ${kills} / D ${deaths} / A ${Number(stats.assists ?? 0)}`}</span>
                {Number(stats.headshots ?? 0) > 0 && <span className="muted">{t("analysis.timeline.headshots", { n: Number(stats.headshots) })}</span>}
                <QueueButton
                  t={t}
                  queued={roundQueued}
                  canAdd
                  onAdd={() => actions.addRound(row)}
                  onRemove={() => actions.removeRound(row)}
                  label={t("analysis.timeline.addRound")}
                  queuedLabel={t("analysis.timeline.roundQueued")}
                />
                {killEvents.length > 0 && (
                  <button type="button" className="btn btn-ghost btn-sm" onClick={() => actions.addEvents(killEvents)}>
                    {t("analysis.timeline.killsOnly")}
                  </button>
                )}
                {deathEvents.length > 0 && (
                  <button type="button" className="btn btn-ghost btn-sm" onClick={() => actions.addEvents(deathEvents)}>
                    {t("analysis.timeline.deathsOnly")}
                  </button>
                )}
              </aside>
            </div>
          </div>
        );
      })}
    </section>
  );
}

export function WeaponKillGroups({ t, locale, timeline, focus, mapName, demoFilename, actions, isClipQueued, onAddClip, onRemoveClip }: {
  t: TranslateFn;
  locale: string;
  timeline: unknown;
  focus: string;
  mapName: string;
  demoFilename: string;
  actions: TimelineActions;
  isClipQueued: (uid: string) => boolean;
  onAddClip: (clip: JsonObject) => void;
  onRemoveClip: (uid: string) => void;
}) {
  const groups = useMemo(() => weaponGroups(timeline, locale), [timeline, locale]);
  const [tab, setTab] = useState<string | null>(null);
  if (!groups.length) return <p className="empty-state">{t("analysis.weapons.empty")}</p>;
  const clips = new Map(groups.map((g) => [g.key, buildWeaponKillClip(g.events, g.key, g.name, mapName, focus, demoFilename, t)]));
  const current = groups.find((g) => g.key === tab) ?? groups[0];
  const clip = clips.get(current.key)!;
  const uid = String(clip.client_clip_uid);
  const victims = new Set(current.events.map((e) => String(e.victim_name ?? "")).filter(Boolean)).size;
  return (
    <section className="weapon-groups" data-testid="weapon-groups">
      <h3 className="panel-title">{t("analysis.weapons.title")}</h3>
      <p className="muted">{t("analysis.weapons.header", { weapons: groups.length, kills: groups.reduce((n, g) => n + g.killCount, 0) })}</p>
      <div className="weapon-tabs" role="tablist" onKeyDown={onTabListKeyDown}>
        {groups.map((g) => (
          <button key={g.key} type="button" role="tab" aria-selected={g === current} tabIndex={tabStop(g === current)} className={`view-tab ${g === current ? "view-tab-active" : ""}`} onClick={() => setTab(g.key)}>
            <strong>{g.name}</strong>
            <span className="muted">{t("analysis.weapons.tab", { kills: g.killCount, rounds: g.roundCount })}</span>
            {isClipQueued(String(clips.get(g.key)!.client_clip_uid)) && <span className="chip">{t("analysis.timeline.queued")}</span>}
          </button>
        ))}
      </div>
      <div className="weapon-group" data-testid="weapon-group">
        <div className="panel-head">
          <strong>{current.name}</strong>
          <span>{t("analysis.clip.kills", { n: current.killCount })}</span>
          <span className="muted">{t("analysis.weapons.spread", { rounds: current.roundCount, victims })}</span>
          <QueueButton t={t} queued={isClipQueued(uid)} canAdd onAdd={() => onAddClip(clip)} onRemove={() => onRemoveClip(uid)} label={t("analysis.weapons.addGroup")} />
        </div>
        <p className="muted">{t("analysis.weapons.hint")}</p>
        {current.events.map((e, j) => (
          <EventRow
            key={String(e.id ?? j)}
            t={t}
            locale={locale}
            event={e}
            focus={focus}
            inTimeline={false}
            queued={actions.isEventQueued(e, null)}
            onAdd={() => actions.addEvent(e, null)}
            onRemove={() => actions.removeEvent(e, null)}
          />
        ))}
      </div>
    </section>
  );
}
