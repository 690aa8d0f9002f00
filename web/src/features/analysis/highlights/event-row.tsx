// One kill, death or assist of the round timeline and the weapon groups.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemName } from "../../../lib/items/weapon-catalog";
import { isQueueableForPosthumous } from "../../../lib/posthumous-kills";
import { KillIcons } from "../replay/components/kill-icons";
import { usePosthumousChoices } from "../stores/posthumous-choices-store";
import { PosthumousPanel, QueueButton } from "./clip-parts";
import { killerLabel } from "../lib/killer-label";
import type { JsonObject } from "../../../lib/api/narrow";

const clean = (v: unknown) => {
  const s = typeof v === "string" ? v.trim() : "";
  return ["", "nan", "undefined", "null"].includes(s.toLowerCase()) ? "" : s;
};

export function eventModifiers(e: JsonObject): Record<string, boolean> {
  if (e.modifiers && typeof e.modifiers === "object") return e.modifiers as Record<string, boolean>;
  return {
    headshot: e.is_headshot === true,
    through_smoke: e.is_through_smoke === true,
    attacker_blind: e.is_blind === true,
    no_scope: e.is_noscope === true,
    through_wall: e.is_wallbang === true,
    airborne: e.is_jump_kill === true,
    flash_assisted: e.is_flash_assist === true,
    trade_kill: e.trade_kill === true,
    first_kill: e.first_kill === true,
  };
}

export function EventRow({ t, locale, event, focus, inTimeline, queued, onAdd, onRemove }: {
  t: TranslateFn;
  locale: string;
  event: JsonObject;
  focus: string;
  inTimeline: boolean;
  queued: boolean;
  onAdd?: () => void;
  onRemove?: () => void;
}) {
  const choices = usePosthumousChoices((s) => s.choices);
  const kind = event.type ?? event.record_type;
  const time = `[${typeof event.time_text === "string" && event.time_text ? event.time_text : "--:--"}]`;
  const round = Number(event.round);
  if (kind === "assist_only")
    return (
      <div className="event-row event-row-assist" data-testid="event-row">
        <span className="mono muted">{time}</span>
        {!inTimeline && round > 0 && <span className="muted">{t("analysis.clip.roundN", { n: round })}</span>}
        <span>{clean(event.assist_note) || t("analysis.timeline.assist")}</span>
      </div>
    );
  const mods = eventModifiers(event);
  const attacker = clean(event.attacker_name);
  const victim = clean(event.victim_name);
  // A killer that is no tracked player (a bot, the world, the victim himself) by its kind.
  const attackerText = event.attacker_kind && event.attacker_kind !== "player" ? killerLabel(t, event.attacker_kind, attacker) : attacker || "—";
  const victimText = event.victim_kind === "bot" ? killerLabel(t, "bot", victim) : victim || "—";
  const assister = clean(event.assister_name);
  const weapon = typeof event.weapon_name === "string" ? String(localizeItemName(event.weapon_name, locale)) : "";
  const focusLower = focus.toLowerCase();
  const addable = event.can_record === true && isQueueableForPosthumous(event, choices) && Boolean(onAdd);
  const flashLine = mods.flash_assisted && assister;
  return (
    <div className={`event-row event-row-${String(kind)}`} data-testid="event-row">
      <div className="event-row-main">
        <span className="mono muted">{time}</span>
        {!inTimeline && round > 0 && <span className="muted">{t("analysis.clip.roundN", { n: round })}</span>}
        <span className={kind === "kill" && attacker.toLowerCase() === focusLower ? "strong accent" : ""} data-testid="event-attacker">{attackerText}</span>
        <KillIcons event={{ ...event, ...mods, is_headshot: mods.headshot, is_blind: mods.attacker_blind, is_noscope: mods.no_scope, is_jump_kill: mods.airborne, is_through_smoke: mods.through_smoke, is_wallbang: mods.through_wall }} weaponName={weapon} weaponKey={String(event.weapon_key ?? "")} />
        {!inTimeline && mods.trade_kill && <span className="chip">{t("analysis.timeline.trade")}</span>}
        {!inTimeline && mods.first_kill && <span className="chip">{t("analysis.timeline.firstKill")}</span>}
        {!inTimeline && mods.flash_assisted && !flashLine && <span className="chip">{t("analysis.timeline.flashAssist")}</span>}
        <span className={kind === "death" && victim.toLowerCase() === focusLower ? "strong fail" : ""}>{victimText}</span>
        {(queued || addable) && (
          <QueueButton t={t} queued={queued} canAdd={addable} onAdd={onAdd} onRemove={onRemove} label={t("analysis.timeline.add")} queuedLabel={t("analysis.timeline.queued")} />
        )}
      </div>
      {kind === "kill" && (Array.isArray(event.posthumous_kills) ? event.posthumous_kills.length > 0 : event.posthumous === true) && <PosthumousPanel clip={event} disabled={queued} />}
      {flashLine ? (
        <div className="event-row-sub muted">↳ {t("analysis.timeline.flashAssistBy")}{assister}</div>
      ) : assister ? (
        <div className="event-row-sub muted">↳ {t("analysis.timeline.assistBy")}{assister}</div>
      ) : null}
    </div>
  );
}
