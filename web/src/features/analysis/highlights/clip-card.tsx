// One detected clip: category, round and score, weapons, tags with explanations, victims or
// killer, the posthumous-kill choice, the round picker of the round compilation and AI notes.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizeItemList } from "../../../lib/items/weapon-catalog";
import { hasPosthumousKills, type Clip } from "../../../lib/posthumous-kills";
import { isFreezeToDeathClip } from "../lib/freeze-to-death";
import { PosthumousPanel, QueueButton, RoundPicker } from "./clip-parts";
import { tagExplanation, tagLabel } from "./tag-texts";
import { killerLabel } from "../lib/killer-label";

const CATEGORY_KEYS: Record<string, string> = {
  highlight: "analysis.clip.catHighlight",
  fail: "analysis.clip.catFail",
  meme_death: "analysis.clip.catMeme",
  compilation: "analysis.clip.catCompilation",
};
const MULTIKILL_TAGS = ["双杀", "三杀", "四杀", "五杀 (ACE)"];
const EMPTY_NAMES = new Set(["", "nan", "null", "undefined"]);

export interface ClipCardProps {
  t: TranslateFn;
  locale: string;
  clip: Clip;
  queued: boolean;
  selected: boolean;
  selectable: boolean;
  queueable: boolean;
  aiMode: boolean;
  pickedRounds?: number[];
  maxRounds?: number;
  onPickRounds?: (rounds: number[]) => void;
  onToggle?: (uid: string) => void;
  onAdd?: (uid: string) => void;
  onRemove?: (uid: string) => void;
  onTag?: (tag: string) => void;
}

export function aiBadge(score: number): string {
  const n = Math.round(score);
  return score > 85 ? `🏆 ${n} 分` : score >= 40 ? `${n} 分` : `🤡 ${n} 分`;
}

export function ClipCard(p: ClipCardProps) {
  const { t, clip, locale } = p;
  const uid = typeof clip.client_clip_uid === "string" ? clip.client_clip_uid : "";
  const category = String(clip.category ?? "highlight");
  const compilation = category === "compilation";
  const ftd = isFreezeToDeathClip(clip);
  const tags = (Array.isArray(clip.context_tags) ? clip.context_tags : []).filter((x): x is string => typeof x === "string");
  const weapons = localizeItemList(clip.weapon_used, locale);
  const killCount = Number(clip.kill_count ?? 0);
  const named = typeof clip.killer_name === "string" && !EMPTY_NAMES.has(clip.killer_name.trim().toLowerCase()) ? clip.killer_name : "";
  // A killer that is no tracked player (a bot, the world, the victim himself) by its kind.
  const killer = clip.killer_kind && clip.killer_kind !== "player" ? killerLabel(t, clip.killer_kind, named) : named;
  const kinds = Array.isArray(clip.victim_kinds) ? clip.victim_kinds : [];
  const victims = (Array.isArray(clip.victims) ? clip.victims : [])
    .map((v, i) => (kinds[i] === "bot" ? killerLabel(t, "bot", v) : v))
    .filter((v): v is string => typeof v === "string" && v.trim() !== "");
  const picked = p.pickedRounds ?? [];
  const comment = String(clip.ai_commentary ?? clip.ai_comment ?? "");
  const score = typeof clip.ai_score === "number" ? clip.ai_score : null;
  const flash = (Array.isArray(clip.flash_assisters) ? clip.flash_assisters : []).join("、");
  const canAdd = Boolean(uid) && p.queueable && (!ftd || picked.length > 0);

  return (
    <article
      className={`clip-card clip-card-${CATEGORY_KEYS[category] ? category : "highlight"} ${p.selected ? "clip-card-selected" : ""}`}
      data-testid="clip-card"
      data-uid={uid}
      onClick={(e) => {
        if ((e.target as HTMLElement).closest("button, input, select, textarea")) return;
        if (p.selectable) p.onToggle?.(uid);
      }}
    >
      <div className="clip-card-head">
        <input type="checkbox" checked={p.queued || p.selected} disabled={!p.selectable} onChange={() => p.onToggle?.(uid)} aria-label={String(clip.title ?? uid)} />
        <span className={`chip chip-${category}`}>{t(CATEGORY_KEYS[category] ?? CATEGORY_KEYS.highlight)}</span>
        <span className="clip-title">{String(clip.title ?? "")}</span>
        {(p.onAdd || p.queued) && (
          <QueueButton t={t} queued={p.queued} canAdd={canAdd} onAdd={() => p.onAdd?.(uid)} onRemove={p.onRemove ? () => p.onRemove?.(uid) : undefined} />
        )}
      </div>
      <div className="clip-meta muted">
        {!compilation && clip.round !== undefined && <span>{t("analysis.clip.roundN", { n: Number(clip.round) })}</span>}
        {!compilation && typeof clip.round_won === "boolean" && (
          <span title={clip.round_won ? t("analysis.clip.roundWonTitle") : t("analysis.clip.roundLostTitle")}>{clip.round_won ? t("analysis.clip.won") : t("analysis.clip.lost")}</span>
        )}
        {!compilation && clip.score_own !== undefined && clip.score_opp !== undefined && <span className="mono">{`${String(clip.score_own)}:${String(clip.score_opp)}`}</span>}
        {ftd && <span>{t("analysis.clip.pickedRounds", { n: picked.length })}</span>}
        {compilation && !ftd && <span>{t("analysis.clip.segments", { n: Array.isArray(clip.source_ticks) ? clip.source_ticks.length : 0 })}</span>}
        {weapons.map((w) => (
          <span key={w}>{w}</span>
        ))}
        {killCount > 0 && (compilation || !tags.some((x) => MULTIKILL_TAGS.includes(x))) && <span>{t("analysis.clip.kills", { n: killCount })}</span>}
      </div>
      {tags.length > 0 && (
        <div className="clip-tags">
          {tags.map((tag) => {
            const parts = [tagExplanation(tag, locale), tag === "🤝 好闪配好人" && flash ? t("analysis.clip.flashAssisters", { names: flash }) : "", p.onTag ? t("analysis.clip.filterByTag", { tag: tagLabel(tag, locale) }) : ""].filter(Boolean);
            return (
              <button key={tag} type="button" className="chip chip-tag" title={parts.join("\n")} onClick={() => p.onTag?.(tag)} disabled={!p.onTag}>
                {tagLabel(tag, locale)}
              </button>
            );
          })}
        </div>
      )}
      {category === "fail" && killer && <p className="clip-people" data-testid="clip-killer">{t("analysis.clip.killedBy")}{killer}</p>}
      {category === "highlight" && victims.length > 0 && <p className="clip-people">{t("analysis.clip.youKilled")}{victims.join("、")}</p>}
      {hasPosthumousKills(clip) && <PosthumousPanel clip={clip} disabled={p.queued} />}
      {ftd && p.onPickRounds && <RoundPicker t={t} max={p.maxRounds ?? 24} picked={picked} onChange={p.onPickRounds} />}
      {p.aiMode && !compilation && !clip.timeline_source && (comment || score !== null) && (
        <div className="clip-ai">
          {comment && <p>{t("analysis.clip.aiComment")}{comment}</p>}
          {score !== null && <span className="chip chip-ai">{aiBadge(score)}</span>}
        </div>
      )}
    </article>
  );
}
