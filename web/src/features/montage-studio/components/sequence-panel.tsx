// The montage sequence: rows of clips and radar cards, with the transition of every cut.
import { ArrowDown, ArrowUp, GripVertical, Trash2, X } from "lucide-react";
import { useState } from "react";
import { Button } from "../../../components/ui/button";
import { clipDisplayTitle, clipDurationSec, formatDuration, formatTotalDuration } from "../../../lib/montage/clip-text";
import type { MontageStudio } from "../hooks/use-montage-studio";
import { MONTAGE_TRANSITION_TYPES, type MontageTransitionType, parseTransitionSeconds, THEMES, TRANSITION_LABEL_KEYS, transitionFor } from "../lib/montage-transitions";
import { type EntryId } from "../lib/montage-transitions";
import { isRadarId, type SequenceSort } from "../lib/sequence";
import { KindBadge, POOL_DRAG_TYPE } from "./pool-panel";

const ROW_DRAG_TYPE = "application/x-montage-row";
const SORTS: SequenceSort[] = ["auto", "timeline", "rhythm", "random", "reverse"];

function CutEditor({ studio, id }: { studio: MontageStudio; id: EntryId }) {
  const { t } = studio;
  const current = transitionFor(studio.transitions, id);
  const [text, setText] = useState<string | null>(null);
  const apply = () => {
    if (text === null) return;
    const v = parseTransitionSeconds(text);
    if (v !== null) studio.editCut(id, { duration: v });
    setText(null);
  };
  return (
    <div className="montage-cut" data-testid="montage-cut">
      <select aria-label={t("montage.cutType")} value={current.type} onChange={(e) => studio.editCut(id, { type: e.target.value as MontageTransitionType })}>
        {MONTAGE_TRANSITION_TYPES.map((type) => (
          <option key={type} value={type}>
            {t(TRANSITION_LABEL_KEYS[type])}
          </option>
        ))}
      </select>
      <input
        type="range"
        min={0}
        max={1500}
        step={10}
        aria-label={t("montage.cutDuration")}
        value={Math.round(current.duration * 1000)}
        disabled={current.type === "none"}
        onChange={(e) => studio.editCut(id, { duration: Number(e.target.value) / 1000 })}
      />
      <input
        className="montage-cut-seconds"
        aria-label={t("montage.cutSeconds")}
        value={text ?? current.duration.toFixed(2)}
        disabled={current.type === "none"}
        onChange={(e) => setText(e.target.value)}
        onBlur={apply}
        onKeyDown={(e) => e.key === "Enter" && apply()}
      />
      <span className="montage-muted">s</span>
    </div>
  );
}

export function SequencePanel({ studio }: { studio: MontageStudio }) {
  const { t } = studio;
  const total = studio.montageClips.reduce((s, c) => s + (clipDurationSec(c) ?? 0), 0);
  const onDrop = (e: React.DragEvent, targetId: EntryId | null) => {
    e.preventDefault();
    e.stopPropagation();
    const fromPool = e.dataTransfer.getData(POOL_DRAG_TYPE);
    const row = e.dataTransfer.getData(ROW_DRAG_TYPE);
    if (fromPool) studio.dropOnSequence(Number(fromPool), targetId, true);
    else if (row) studio.dropOnSequence(isRadarId(row) ? row : Number(row), targetId, false);
  };
  return (
    <section className="montage-panel montage-sequence" aria-label={t("montage.sequenceTitle")} onDragOver={(e) => e.preventDefault()} onDrop={(e) => onDrop(e, null)}>
      <header className="montage-panel-head">
        <h2>{t("montage.sequenceTitle")}</h2>
        <span className="montage-stats" data-testid="sequence-stats">
          {t("montage.sequenceStats", { count: studio.montageClips.length, total: formatTotalDuration(total, studio.montageClips.length, t) })}
        </span>
      </header>
      <div className="montage-toolbar">
        <Button size="sm" variant="secondary" onClick={() => studio.moveSelection("up")} aria-label={t("montage.moveUp")} title={t("montage.moveUp")}>
          <ArrowUp size={14} />
        </Button>
        <Button size="sm" variant="secondary" onClick={() => studio.moveSelection("down")} aria-label={t("montage.moveDown")} title={t("montage.moveDown")}>
          <ArrowDown size={14} />
        </Button>
        <select aria-label={t("montage.sortLabel")} value="" onChange={(e) => e.target.value && studio.sortBy(e.target.value as SequenceSort)}>
          <option value="">{t("montage.sortLabel")}</option>
          {SORTS.map((s) => (
            <option key={s} value={s}>
              {t(`montage.sort.${s}`)}
            </option>
          ))}
        </select>
        <Button size="sm" variant="ghost" onClick={studio.clearSequence}>
          <Trash2 size={14} aria-hidden /> {t("montage.clearSequence")}
        </Button>
      </div>
      <div className="montage-transition-actions">
        <span className="montage-muted">{t("montage.transitionsAll")}</span>
        <select aria-label={t("montage.transitionsSetAll")} value="" onChange={(e) => e.target.value && studio.setAllTransitionTypes(e.target.value as MontageTransitionType)}>
          <option value="">{t("montage.transitionsSetAll")}</option>
          {MONTAGE_TRANSITION_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(TRANSITION_LABEL_KEYS[type])}
            </option>
          ))}
        </select>
        <Button size="sm" variant="secondary" onClick={studio.unifyDurations}>
          {t("montage.transitionsUnify")}
        </Button>
        <Button size="sm" variant="secondary" onClick={studio.randomize}>
          {t("montage.transitionsRandom")}
        </Button>
        <Button size="sm" variant="secondary" onClick={studio.byKillType}>
          {t("montage.transitionsByKill")}
        </Button>
        {THEMES.map((theme) => (
          <Button key={theme} size="sm" variant={studio.themeId === theme ? "primary" : "ghost"} onClick={() => studio.applyTemplate(theme)}>
            {t(`montage.theme.${theme}`)}
          </Button>
        ))}
      </div>
      <ol className="montage-sequence-list" data-testid="sequence-list">
        {studio.sequence.map((id, index) => {
          const key = String(id);
          const selected = studio.sequenceSelection.has(key);
          const radar = isRadarId(id) ? studio.radarItems[id] : null;
          const clip = radar ? null : studio.clipsById.get(Number(id));
          const orphaned = radar && !studio.radarCandidates.some((c) => String(c.key) === radar.candidateKey);
          return (
            <li key={key} className="montage-sequence-item">
              <div
                className={`montage-row ${selected ? "is-selected" : ""} ${radar ? "is-radar" : ""}`}
                draggable
                onDragStart={(e) => e.dataTransfer.setData(ROW_DRAG_TYPE, key)}
                onDragOver={(e) => e.preventDefault()}
                onDrop={(e) => onDrop(e, id)}
                onClick={(e) => studio.clickSequenceRow(id, e.ctrlKey || e.metaKey)}
                data-testid="sequence-row"
              >
                <GripVertical size={14} className="montage-muted" aria-hidden />
                <span className="montage-row-index">{index + 1}</span>
                {radar ? (
                  <>
                    <span className="montage-badge montage-badge-cyan">{t("radar.cardBadge")}</span>
                    <span className="montage-card-title">{radar.playerName}</span>
                    {orphaned && <span className="montage-badge montage-badge-rose">{t("radar.orphaned")}</span>}
                    <input
                      type="number"
                      min={0.5}
                      max={60}
                      step={0.5}
                      className="montage-number"
                      aria-label={t("radar.cardDuration")}
                      value={radar.duration}
                      onClick={(e) => e.stopPropagation()}
                      onChange={(e) => studio.setRadarDuration(radar.id, Number(e.target.value))}
                    />
                  </>
                ) : (
                  clip && (
                    <>
                      <KindBadge clip={clip} t={t} />
                      <span className="montage-card-title">{clipDisplayTitle(clip, t)}</span>
                      <span className="montage-card-duration">{formatDuration(clipDurationSec(clip), t)}</span>
                    </>
                  )
                )}
                <button
                  type="button"
                  className="montage-icon-button"
                  aria-label={t("montage.removeFromSequence")}
                  title={t("montage.removeFromSequence")}
                  onClick={(e) => {
                    e.stopPropagation();
                    studio.removeEntry(id);
                  }}
                >
                  <X size={13} />
                </button>
              </div>
              {index + 1 < studio.sequence.length && <CutEditor studio={studio} id={id} />}
            </li>
          );
        })}
        {!studio.sequence.length && <li className="montage-empty">{t("montage.sequenceEmpty")}</li>}
      </ol>
    </section>
  );
}
