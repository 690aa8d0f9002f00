// Inspector of one queue item: its facts, plan preview, pacing, round timings and
// point-of-view replay choices.
import { useState } from "react";
import { AlertTriangle, ChevronLeft, ChevronRight, Trash2 } from "lucide-react";
import { SliderRow, SwitchRow } from "../../../components/recording/setting-rows";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemList } from "../../../lib/items/weapon-catalog";
import { isFullyPosthumous, posthumousKillList } from "../../../lib/posthumous-kills";
import { clipDisplayTitle } from "../../../lib/montage/clip-text";
import { clipKindLabel, isTimelineClip, kindBadgeStyle } from "../../../lib/montage/clip-kinds";
import { hasKillerlessDeathTag, type Pacing } from "../lib/pacing";
import { isTimelineRoundClip, type PlanPreview } from "../lib/queue-estimates";
import { groupReplayKind, isGroupReplayActive, isRoundDeathCompilation, DEFAULT_RECORDING_OPTIONS } from "../lib/recording-requests";
import type { QueueItem } from "../stores/use-recording-queue-store";
import { PlanStrip } from "./plan-strip";
import { clamp, finiteNumber } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";

const names = (v: unknown) => (Array.isArray(v) ? v.map((x) => String(x ?? "")).filter(Boolean) : []);

export interface InspectorActions {
  updateItemPacing: (id: string, patch: JsonObject) => void;
  clearItemPacingKeys: (id: string, keys: string[]) => void;
  removeFromQueue: (id: string) => void;
  select: (id: string) => void;
}

function Names({ list }: { list: string[] }) {
  const shown = list.slice(0, 8);
  return (
    <div className="rec-chip-row">
      {shown.map((n, i) => (
        <span key={`${n}-${i}`} className="rec-chip">
          {n}
        </span>
      ))}
      {list.length > 8 && <span className="rec-chip">+{list.length - 8}</span>}
    </div>
  );
}

function RoundTiming({ item, pacing, actions, t }: { item: QueueItem; pacing: Pacing; actions: InspectorActions; t: TranslateFn }) {
  const o = (item.pacing_override ?? {}) as JsonObject;
  const rows: [string, number, number][] = [
    ["round_freeze_preroll_sec", 3, 10],
    ["round_death_post_sec", 2, 5],
    ["round_alive_post_sec", 1, 3],
  ];
  const value = (k: string) => finiteNumber(o[k]) ?? finiteNumber(pacing[k]) ?? (DEFAULT_RECORDING_OPTIONS[k] as number);
  const [drafts, setDrafts] = useState<Record<string, string | undefined>>({});
  const [confirm, setConfirm] = useState<number | null>(null);
  const write = (key: string, v: number) => {
    if (key === "round_death_post_sec" && v > 2.3 && v > value(key)) {
      setConfirm(v);
      return;
    }
    actions.updateItemPacing(item.id, { [key]: v });
  };
  return (
    <section className="inspector-section" data-testid="round-timing">
      <h4>{t("queue.editorRoundPacingTitle")}</h4>
      {rows.map(([key, lo, hi]) => (
        <label key={key} className="field-inline inspector-number">
          <span>{t(`ftd.${key}`)}</span>
          <input
            type="number"
            min={lo}
            max={hi}
            step={0.1}
            aria-label={t(`ftd.${key}`)}
            value={drafts[key] ?? String(value(key))}
            onChange={(e) => {
              setDrafts((d) => ({ ...d, [key]: e.target.value }));
              const n = Number(e.target.value);
              if (e.target.value.trim() !== "" && Number.isFinite(n) && n >= lo && n <= hi) write(key, n);
            }}
            onBlur={() => setDrafts((d) => ({ ...d, [key]: undefined }))}
          />
          <span className="muted">s</span>
        </label>
      ))}
      <button type="button" className="link" onClick={() => actions.updateItemPacing(item.id, { round_freeze_preroll_sec: 3, round_death_post_sec: 2, round_alive_post_sec: 3 })}>
        {t("ftd.timingReset")}
      </button>
      <ModalDialog open={confirm !== null} onClose={() => setConfirm(null)} zIndex={130} maxWidth="md" fillHeight={false} title={t("ftd.deathTailWarningTitle")} closeLabel={t("common.close")}>
        <div
          onKeyDown={(e) => {
            if (e.key === "Escape") setConfirm(null);
            if (e.key === "Tab") {
              e.preventDefault();
              const buttons = [...e.currentTarget.querySelectorAll<HTMLButtonElement>("button")];
              const i = buttons.indexOf(document.activeElement as HTMLButtonElement);
              buttons[(i + 1) % buttons.length]?.focus();
            }
          }}
        >
          <p>{t("ftd.deathTailWarningBody")}</p>
          <div className="modal-actions">
            <Button variant="secondary" onClick={() => setConfirm(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              autoFocus
              onClick={() => {
                if (confirm !== null) actions.updateItemPacing(item.id, { round_death_post_sec: confirm });
                setConfirm(null);
              }}
            >
              {t("ftd.deathTailWarningConfirm", { seconds: confirm ?? "" })}
            </Button>
          </div>
        </div>
      </ModalDialog>
    </section>
  );
}

function PacingRows({ item, pacing, actions, t }: { item: QueueItem; pacing: Pacing; actions: InspectorActions; t: TranslateFn }) {
  const o = (item.pacing_override ?? {}) as JsonObject;
  const posthumous = isFullyPosthumous(item.clipData);
  const rows: [string, string, number, number, number, number][] = [
    ["pre_first_sec", "settings.presetPreLabel", 0, 20, 0.1, 2],
    ["post_last_sec", "settings.presetPostLabel", 0, posthumous ? 1.5 : 10, 0.1, 1],
    ...(posthumous ? [] : ([["max_gap_sec", "settings.presetGapLabel", 2, 150, 0.5, 12]] as [string, string, number, number, number, number][])),
  ];
  return (
    <section className="inspector-section" data-testid="item-pacing">
      <h4>{t("queue.editorPacingTitle")}</h4>
      {rows.map(([key, label, lo, hi, step, d]) => {
        const inherited = Math.min(hi, finiteNumber(pacing[key]) ?? d);
        const own = finiteNumber(o[key]);
        return (
          <div key={key} className="pace-row" data-testid={`pace-${key}`}>
            <SliderRow title={t(label)} value={own ?? inherited} min={lo} max={hi} step={step} unit="s" onChange={(v) => actions.updateItemPacing(item.id, { [key]: clamp(v, lo, hi) })} />
            {own !== undefined ? (
              <span className="pace-note">
                {t("queue.paceEdited", { value: inherited })}
                <button type="button" className="link" onClick={() => actions.clearItemPacingKeys(item.id, [key])}>
                  {t("queue.paceReset")}
                </button>
              </span>
            ) : (
              <span className="pace-note muted">{t("queue.paceInherited")}</span>
            )}
          </div>
        );
      })}
    </section>
  );
}

function PovSection({ item, pacing, actions, t }: { item: QueueItem; pacing: Pacing; actions: InspectorActions; t: TranslateFn }) {
  const clip = item.clipData ?? {};
  const o = (item.pacing_override ?? {}) as JsonObject;
  const posthumous = isFullyPosthumous(clip);
  const wholeRound = isTimelineRoundClip(clip);
  const rounds = isRoundDeathCompilation(clip);
  const title = t(posthumous ? "queue.posthumousPerspective" : "queue.editorPovTitle");
  if (posthumous || wholeRound || rounds) {
    const victims = posthumousKillList(clip).map((k) => String(k.victim_name ?? "")).filter(Boolean);
    return (
      <section className="inspector-section" data-testid="pov-locked">
        <h4>{title}</h4>
        <p className="hint">{posthumous ? t("queue.posthumousLocked", { names: (victims.length ? victims : names(clip.victims)).join("、") }) : t(wholeRound ? "queue.povLockedWholeRound" : "queue.povLockedRounds")}</p>
      </section>
    );
  }
  const deathCompilation = clip.category === "compilation" && ["nemesis_deaths", "all_deaths"].includes(String(clip.compilation_kind));
  const killCompilation = clip.category === "compilation" && ["rival_kills", "all_kills", "weapon_kills"].includes(String(clip.compilation_kind));
  const victims = names(clip.victims);
  const killers = deathCompilation ? names(clip.killers) : names([clip.killer_name]);
  const victimPossible = (clip.category === "highlight" || killCompilation) && victims.length > 0;
  const killerless = clip.category === "fail" && hasKillerlessDeathTag(clip);
  const killerPossible = !killerless && ((clip.category === "fail" && killers.length > 0) || (deathCompilation && killers.length > 0));
  const groupKind = groupReplayKind(clip);
  const grouped = isGroupReplayActive(item);
  const timingValue: true | false | "group" = grouped ? "group" : o.pov_interleaved === true;
  const timing = (death: boolean) => (
    <div className="pov-timing">
      <span className="set-row-title">{t("queue.povTimingLabel")}</span>
      <div className="segmented" role="radiogroup">
        {([true, ...(groupKind ? (["group"] as const) : []), false] as (true | false | "group")[]).map((v) => (
          <button
            type="button"
            role="radio"
            aria-checked={timingValue === v}
            key={String(v)}
            className={timingValue === v ? "segment-active" : ""}
            onClick={() => {
              const patch: JsonObject = { pov_interleaved: v === true };
              if (groupKind) patch[groupKind] = v === "group";
              actions.updateItemPacing(item.id, patch);
            }}
          >
            {v === true ? t(death ? "queue.povTimingEachDeath" : "queue.povTimingEachKill") : v === "group" ? t(death ? "queue.povTimingDeathGroup" : "queue.povTimingGroup") : t(death ? "queue.povTimingAfterDeaths" : "queue.povTimingAfterKills")}
          </button>
        ))}
      </div>
      <p className="hint">{grouped ? t(death ? "queue.povTimingDeathGroupDesc" : "queue.povTimingGroupDesc") : t(o.pov_interleaved === true ? "queue.povTimingEachDesc" : "queue.povTimingBatchDesc")}</p>
    </div>
  );
  const vPre = finiteNumber(o.victim_pov_pre_sec) ?? finiteNumber(pacing.victim_pov_pre_sec) ?? 1.5;
  const vPost = finiteNumber(o.victim_pov_post_sec) ?? finiteNumber(pacing.victim_pov_post_sec) ?? 1.5;
  const holds = (pre: string, post: string, preValue: number, postValue: number) => (
    <>
      <SliderRow title={`${t("settings.presetHoldLabel")} · ${t("settings.presetPreShort")}`} description={t("queue.povHoldDesc")} value={preValue} min={0} max={5} step={0.1} unit="s" onChange={(v) => actions.updateItemPacing(item.id, { [pre]: v })} />
      <SliderRow title={`${t("settings.presetHoldLabel")} · ${t("settings.presetPostShort")}`} value={postValue} min={0} max={5} step={0.1} unit="s" onChange={(v) => actions.updateItemPacing(item.id, { [post]: v })} />
    </>
  );
  return (
    <section className="inspector-section" data-testid="pov-section">
      <h4>{title}</h4>
      {victimPossible && (
        <>
          <SwitchRow id="pov-victim" title={t("queue.victimPovRow")} checked={o.victim_pov === true} onChange={(v) => actions.updateItemPacing(item.id, { victim_pov: v })} />
          {o.victim_pov === true && (
            <>
              <Names list={victims} />
              {timing(false)}
              {holds("victim_pov_pre_sec", "victim_pov_post_sec", vPre, vPost)}
            </>
          )}
        </>
      )}
      <SwitchRow
        id="pov-killer"
        title={t("queue.killerPovRow")}
        description={
          killerless
            ? t("queue.noKillerPovReason")
            : killerPossible
              ? deathCompilation
                ? t("queue.killerPovRowDescDeaths")
                : t("queue.killerPovRowDesc", { name: killers[0] })
              : t("queue.killerPovRowUnavailable")
        }
        checked={killerPossible && o.killer_pov === true}
        disabled={!killerPossible}
        onChange={(v) => actions.updateItemPacing(item.id, { killer_pov: v })}
      />
      {killerPossible && o.killer_pov === true && (
        <>
          <Names list={killers} />
          {deathCompilation && timing(true)}
          {holds("killer_pov_pre_sec", "killer_pov_post_sec", finiteNumber(o.killer_pov_pre_sec) ?? finiteNumber(pacing.killer_pov_pre_sec) ?? vPre, finiteNumber(o.killer_pov_post_sec) ?? finiteNumber(pacing.killer_pov_post_sec) ?? vPost)}
        </>
      )}
    </section>
  );
}

export function QueueInspector({
  item,
  list,
  pacing,
  preview,
  disabled,
  actions,
  locale,
  t,
}: {
  item: QueueItem | null;
  list: QueueItem[];
  pacing: Pacing;
  preview?: PlanPreview;
  disabled: boolean;
  actions: InspectorActions;
  locale: string;
  t: TranslateFn;
}) {
  if (!item) {
    return (
      <aside className="queue-inspector panel" data-testid="queue-task-editor">
        <h3>{t("queue.inspectorSelectPrompt")}</h3>
        <p className="hint">{t("queue.inspectorSelectHint")}</p>
      </aside>
    );
  }
  const clip = item.clipData ?? {};
  const badge = isTimelineClip(clip) ? ["queue.rowCatTimeline", "cyan"] : ({ highlight: ["queue.rowCatHighlight", "emerald"], fail: ["queue.rowCatFail", "rose"], meme_death: ["queue.rowCatMemeDeath", "neutral"], compilation: ["queue.rowCatCompilation", "amber"] } as Record<string, string[]>)[String(clip.category)] ?? ["queue.rowCatDefault", kindBadgeStyle(clipKindLabel(clip))];
  const index = list.findIndex((i) => i.id === item.id);
  const weapon = localizeItemList(clip.weapon_used, locale)[0];
  const facts = [item.targetPlayer, clip.map_name, clip.round !== undefined ? t("queue.roundLabel", { n: clip.round }) : "", weapon].filter(Boolean).join(" · ");
  const score = finiteNumber(clip.ai_score);
  return (
    <aside className="queue-inspector panel" data-testid="queue-task-editor">
      <fieldset disabled={disabled} className="inspector-fieldset">
        <header className="inspector-head">
          <span className={`rec-chip rec-chip-${badge[1]}`}>{t(badge[0])}</span>
          <h3 data-testid="inspector-title">{clipDisplayTitle(clip, t)}</h3>
          <p className="muted">{facts}</p>
          {score !== undefined && !isTimelineClip(clip) && clip.category !== "compilation" && <span className="rec-chip rec-chip-amber">AI {score}</span>}
          <div className="inspector-nav">
            <Button size="sm" variant="ghost" disabled={index <= 0} onClick={() => actions.select(list[index - 1].id)}>
              <ChevronLeft size={14} /> {t("queue.editorPrev")}
            </Button>
            <Button size="sm" variant="ghost" disabled={index < 0 || index >= list.length - 1} onClick={() => actions.select(list[index + 1].id)}>
              {t("queue.editorNext")} <ChevronRight size={14} />
            </Button>
            <Button size="sm" variant="danger" onClick={() => actions.removeFromQueue(item.id)}>
              <Trash2 size={14} /> {t("queue.editorRemove")}
            </Button>
          </div>
        </header>
        {item.demoHasPlayerKeyboardInput === false && (
          <div className="rec-alert rec-alert-warn" data-testid="input-hud-missing">
            <AlertTriangle size={14} /> <strong>{t("queue.inputHudMissingTitle")}</strong> {t("queue.inputHudMissingBody")} · {t("queue.inputHudMissingHint")}
          </div>
        )}
        <section className="inspector-section">
          <h4>{t("queue.editorPreviewTitle")}</h4>
          <p className="hint">{t("queue.editorPreviewDesc")}</p>
          <PlanStrip item={item} pacing={pacing} preview={preview} t={t} />
        </section>
        {isRoundDeathCompilation(clip) && <RoundTiming item={item} pacing={pacing} actions={actions} t={t} />}
        {!isRoundDeathCompilation(clip) && !isTimelineRoundClip(clip) && <PacingRows item={item} pacing={pacing} actions={actions} t={t} />}
        <PovSection item={item} pacing={pacing} actions={actions} t={t} />
      </fieldset>
    </aside>
  );
}
