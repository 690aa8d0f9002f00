// The clips view: quick-queue cards, one-click compilation packs and the clip list.
import { useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { Clip } from "../../../lib/posthumous-kills";
import { isFreezeToDeathClip } from "../lib/freeze-to-death";
import { QueueButton, RoundPicker } from "./clip-parts";
import { ClipCard, type ClipCardProps } from "./clip-card";
import { tagLabel } from "./tag-texts";

const LIST_ORDER: Record<string, number> = { rival_kills: 10, nemesis_deaths: 20, all_kills: 90, all_deaths: 100, freeze_to_death: 110 };
const PACK_ORDER: Record<string, number> = { all_kills: 10, all_deaths: 20, freeze_to_death: 30, rival_kills: 40, nemesis_deaths: 50 };
const KILL_KINDS = ["all_kills", "rival_kills", "weapon_kills"];
const DEATH_KINDS = ["all_deaths", "nemesis_deaths"];
const kindOf = (c: Clip) => String(c.compilation_kind ?? "");
const tick = (c: Clip) => Number(c.start_tick ?? 0);

export function orderClipList(clips: Clip[]): Clip[] {
  const listed = clips.filter((c) => c.category !== "meme_death");
  const plain = listed.filter((c) => c.category !== "compilation");
  const packs = listed
    .filter((c) => c.category === "compilation")
    .sort((a, b) => (LIST_ORDER[kindOf(a)] ?? 50) - (LIST_ORDER[kindOf(b)] ?? 50) || tick(a) - tick(b));
  return [...plain, ...packs];
}

export function orderPacks(clips: Clip[]): Clip[] {
  return clips.filter((c) => c.category === "compilation").sort((a, b) => (PACK_ORDER[kindOf(a)] ?? 60) - (PACK_ORDER[kindOf(b)] ?? 60));
}

const stripPictographs = (text: string) => text.replace(/^[\p{Extended_Pictographic}\uFE0F\u200D\s]+/u, "").trim();

type CardBase = Omit<ClipCardProps, "clip" | "queued" | "selected" | "selectable" | "queueable">;

interface ListProps extends CardBase {
  clips: Clip[];
  queuedUids: Set<string>;
  selectedUids: Set<string>;
  isSelectable: (clip: Clip) => boolean;
  isQueueable: (clip: Clip) => boolean;
}

const uidOf = (c: Clip) => (typeof c.client_clip_uid === "string" ? c.client_clip_uid : "");

export function ClipList({ clips, queuedUids, selectedUids, isSelectable, isQueueable, ...card }: ListProps) {
  const ordered = orderClipList(clips);
  if (!ordered.length) return <p className="empty-state">{card.t("analysis.clip.none")}</p>;
  return (
    <div className="clip-list" data-testid="clip-list">
      {ordered.map((clip, i) => (
        <ClipCard
          key={uidOf(clip) || i}
          {...card}
          clip={clip}
          queued={queuedUids.has(uidOf(clip))}
          selected={selectedUids.has(uidOf(clip))}
          selectable={isSelectable(clip)}
          queueable={isQueueable(clip)}
        />
      ))}
    </div>
  );
}

export function CompilationPacks({ t, locale, clips, queuedUids, picked, maxRounds, onPickRounds, onAdd, onRemove }: {
  t: TranslateFn;
  locale: string;
  clips: Clip[];
  queuedUids: Set<string>;
  picked: number[];
  maxRounds: number;
  onPickRounds: (rounds: number[]) => void;
  onAdd: (uid: string) => void;
  onRemove: (uid: string) => void;
}) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const packs = orderPacks(clips);
  if (!packs.length) return null;
  return (
    <section className="packs" data-testid="compilation-packs">
      <div className="panel-head">
        <h3 className="panel-title">{t("analysis.pack.title")}</h3>
        <span className="muted">{t("analysis.pack.subtitle")}</span>
      </div>
      <div className="pack-grid">
        {packs.map((clip, i) => {
          const uid = uidOf(clip);
          const kind = kindOf(clip);
          const tone = KILL_KINDS.includes(kind) ? "kill" : DEATH_KINDS.includes(kind) ? "death" : "other";
          const tags = (Array.isArray(clip.context_tags) ? clip.context_tags : []) as string[];
          const title = tags[0] ? stripPictographs(tagLabel(tags[0], locale)) : t("analysis.pack.fallbackTitle");
          const ftd = isFreezeToDeathClip(clip);
          const subtitle = ftd
            ? t("analysis.pack.ftdSubtitle")
            : tags[1]
              ? stripPictographs(tagLabel(tags[1], locale))
              : t("analysis.clip.segments", { n: Array.isArray(clip.source_ticks) ? clip.source_ticks.length : 0 });
          const queued = queuedUids.has(uid);
          return (
            <div key={uid || i} className={`pack-card pack-${tone}`} data-testid="pack-card">
              <strong>{title}</strong>
              <span className="muted">{subtitle}</span>
              {ftd && !queued ? (
                <>
                  <button type="button" className="btn btn-secondary btn-sm" onClick={() => setPickerOpen((o) => !o)}>
                    {pickerOpen ? t("analysis.pack.hidePicker") : t("analysis.pack.showPicker")}
                  </button>
                  {pickerOpen && (
                    <div className="pack-picker">
                      <p>{t("analysis.pack.pickerTitle")}</p>
                      <p className="muted">{t("analysis.pack.pickerHint")}</p>
                      <RoundPicker t={t} max={maxRounds} picked={picked} onChange={onPickRounds} />
                      <button
                        type="button"
                        className="btn btn-primary btn-sm"
                        disabled={!picked.length}
                        onClick={() => {
                          onAdd(uid);
                          setPickerOpen(false);
                        }}
                      >
                        {t("analysis.pack.addRounds", { n: picked.length })}
                      </button>
                    </div>
                  )}
                </>
              ) : (
                <QueueButton t={t} queued={queued} canAdd={Boolean(uid)} onAdd={() => onAdd(uid)} onRemove={() => onRemove(uid)} />
              )}
            </div>
          );
        })}
      </div>
    </section>
  );
}

export function QuickQueueCards({ t, player, disabled, canHighlights, canFails, onHighlights, onFails }: {
  t: TranslateFn;
  player: string;
  disabled: boolean;
  canHighlights: boolean;
  canFails: boolean;
  onHighlights: () => void;
  onFails: () => void;
}) {
  return (
    <section className="quick-queue" data-testid="quick-queue">
      <h3 className="panel-title">{t("analysis.quick.title")}</h3>
      <div className="quick-grid">
        <div className="quick-card">
          <strong>{t("analysis.quick.highlights")}</strong>
          <span className="muted">{player}</span>
          <button type="button" className="btn btn-primary btn-sm" disabled={disabled || !canHighlights} onClick={onHighlights}>
            {t("analysis.quick.addHighlights", { player })}
          </button>
        </div>
        <div className="quick-card">
          <strong>{t("analysis.quick.fails")}</strong>
          <span className="muted">{player}</span>
          <button type="button" className="btn btn-primary btn-sm" disabled={disabled || !canFails} onClick={onFails}>
            {t("analysis.quick.addFails", { player })}
          </button>
        </div>
      </div>
    </section>
  );
}
