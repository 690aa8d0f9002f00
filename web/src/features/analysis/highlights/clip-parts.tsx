// Small pieces of the clip lists: the queue button, the posthumous-kill panel and the round picker.
import type { MouseEvent } from "react";
import { useLocaleStore } from "../../../lib/i18n/locale-store";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { posthumousChoiceKey, posthumousKillList, posthumousMode, type Clip } from "../../../lib/posthumous-kills";
import { usePosthumousChoices } from "../stores/posthumous-choices-store";

export function QueueButton({ t, queued, canAdd, canRemove = true, onAdd, onRemove, label, queuedLabel }: {
  t: TranslateFn;
  queued: boolean;
  canAdd: boolean;
  canRemove?: boolean;
  onAdd?: () => void;
  onRemove?: () => void;
  label?: string;
  queuedLabel?: string;
}) {
  const stop = (e: MouseEvent) => e.stopPropagation();
  if (queued)
    return (
      <button
        type="button"
        className="btn btn-secondary btn-sm queue-button queue-button-queued"
        title={canRemove && onRemove ? t("analysis.clip.removeFromQueue") : undefined}
        disabled={!(canRemove && onRemove)}
        onClick={(e) => {
          stop(e);
          onRemove?.();
        }}
      >
        {queuedLabel ?? t("analysis.clip.added")}
      </button>
    );
  return (
    <button
      type="button"
      className="btn btn-primary btn-sm queue-button"
      disabled={!canAdd}
      onClick={(e) => {
        stop(e);
        onAdd?.();
      }}
    >
      + {label ?? t("analysis.clip.addToQueue")}
    </button>
  );
}

// Fixed texts in both languages, not dictionary entries.
const POSTHUMOUS = {
  zh: {
    title: (n: number) => `${n} 条死后击杀 · 不可录击杀者视角`,
    body: "击杀发生时已死亡，观战镜头可能已切到其他玩家。",
    label: "录制处理",
    skip: "跳过这些击杀（默认）",
    victim: "单独录制受害者视角",
    note: "击杀统计与时间线仍保留，其他片段不受影响。",
  },
  en: {
    title: (n: number) => `${n} posthumous kill(s)`,
    body: "The attacker was already dead. The spectator camera may have switched to another player.",
    label: "Recording",
    skip: "Skip these kills (default)",
    victim: "Record victims separately",
    note: "Kills remain in statistics and the timeline. Other clips are unaffected.",
  },
};

export function PosthumousPanel({ clip, disabled }: { clip: Clip; disabled?: boolean }) {
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const choices = usePosthumousChoices((s) => s.choices);
  const choose = usePosthumousChoices((s) => s.choose);
  const texts = POSTHUMOUS[locale === "en" ? "en" : "zh"];
  const count = posthumousKillList(clip).length || 1;
  return (
    <div className="posthumous-panel" data-testid="posthumous-panel" onClick={(e) => e.stopPropagation()}>
      <strong>{texts.title(count)}</strong>
      <p className="muted">{texts.body}</p>
      <label className="field-inline">
        <span>{texts.label}</span>
        <select value={posthumousMode(clip, choices)} disabled={disabled} onChange={(e) => choose(posthumousChoiceKey(clip), e.target.value)} data-testid="posthumous-select">
          <option value="skip">{texts.skip}</option>
          <option value="victim">{texts.victim}</option>
        </select>
      </label>
      <p className="muted">{texts.note}</p>
    </div>
  );
}

export function RoundPicker({ t, max, picked, onChange }: { t: TranslateFn; max: number; picked: number[]; onChange: (rounds: number[]) => void }) {
  const limit = Math.min(64, Math.max(1, Math.floor(max) || 1));
  const rounds = Array.from({ length: limit }, (_, i) => i + 1);
  const set = new Set(picked.filter((r) => r >= 1 && r <= limit));
  const emit = (next: Set<number>) => onChange([...next].filter((r) => r >= 1 && r <= limit).sort((a, b) => a - b));
  return (
    <div className="round-picker" data-testid="round-picker" onClick={(e) => e.stopPropagation()}>
      <div className="round-picker-actions">
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => emit(new Set(rounds))}>
          {t("analysis.clip.pickAll")}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => emit(new Set())}>
          {t("analysis.clip.pickNone")}
        </button>
        {!set.size && <span className="muted">{t("analysis.clip.pickHint")}</span>}
      </div>
      <div className="round-picker-grid">
        {rounds.map((r) => (
          <button
            key={r}
            type="button"
            className={`round-toggle ${set.has(r) ? "round-toggle-on" : ""}`}
            aria-pressed={set.has(r)}
            title={t("analysis.clip.roundN", { n: r })}
            onClick={() => {
              const next = new Set(set);
              if (next.has(r)) next.delete(r);
              else next.add(r);
              emit(next);
            }}
          >
            {r}
          </button>
        ))}
      </div>
    </div>
  );
}
