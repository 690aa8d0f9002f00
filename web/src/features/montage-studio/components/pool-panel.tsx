// The pool of recorded clips: filters, search, stats, selection, adding and deleting.
import { Plus, Search, Trash2 } from "lucide-react";
import { useState } from "react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { clipDisplayTitle, clipDurationSec, clipFactLine, formatDuration } from "../../../lib/montage/clip-text";
import { clipKindLabel, kindBadgeStyle, kindLabelKey, type Clip } from "../../../lib/montage/clip-kinds";
import { useLocaleStore } from "../../../lib/i18n/locale-store";
import type { MontageStudio } from "../hooks/use-montage-studio";
import { POOL_FILTERS, poolStats } from "../lib/pool-filters";
import { onTabListKeyDown, tabStop } from "../../../components/ui/tab-list-keys";

export const POOL_DRAG_TYPE = "application/x-montage-pool";

export function KindBadge({ clip, t }: { clip: Clip; t: MontageStudio["t"] }) {
  const label = clipKindLabel(clip);
  return <span className={`montage-badge montage-badge-${kindBadgeStyle(label)}`}>{t(kindLabelKey(label))}</span>;
}

export function PoolPanel({ studio }: { studio: MontageStudio }) {
  const { t } = studio;
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const [confirm, setConfirm] = useState<null | { kind: "one"; id: number } | { kind: "many" }>(null);
  const stats = poolStats(studio.filteredPool);
  return (
    <section className="montage-panel montage-pool" aria-label={t("montage.poolTitle")}>
      <header className="montage-panel-head">
        <h2>{t("montage.poolTitle")}</h2>
        <span className="montage-stats" data-testid="pool-stats">
          {t("montage.poolStats", { count: stats.count, total: formatDuration(stats.totalSec, t), average: stats.averageText })}
        </span>
      </header>
      <div className="montage-filters" role="tablist" onKeyDown={onTabListKeyDown}>
        {POOL_FILTERS.map((f) => (
          <button key={f} type="button" role="tab" aria-selected={studio.filter === f} tabIndex={tabStop(studio.filter === f)} className={`montage-chip ${studio.filter === f ? "is-active" : ""}`} onClick={() => studio.setFilter(f)}>
            {t(`montage.filter.${f}`)}
          </button>
        ))}
      </div>
      <label className="montage-search">
        <Search size={14} aria-hidden />
        <input value={studio.search} placeholder={t("montage.searchPlaceholder")} onChange={(e) => studio.setSearch(e.target.value)} />
      </label>
      <div className="montage-toolbar">
        <Button size="sm" variant="secondary" onClick={() => studio.setPoolSelection(new Set(studio.filteredPool.map((c) => Number(c.id))))}>
          {t("montage.selectAll")}
        </Button>
        <Button size="sm" onClick={() => studio.appendToSequence([...studio.poolSelection])} disabled={!studio.poolSelection.size}>
          <Plus size={14} aria-hidden /> {t("montage.addSelected")}
        </Button>
        <Button size="sm" variant="secondary" onClick={() => studio.appendToSequence(studio.filteredPool.map((c) => Number(c.id)))}>
          {t("montage.addAllFiltered")}
        </Button>
        <Button size="sm" variant="ghost" onClick={() => (studio.poolSelection.size ? setConfirm({ kind: "many" }) : studio.deleteSelectedClips())}>
          <Trash2 size={14} aria-hidden /> {t("montage.deleteSelected")}
        </Button>
      </div>
      <ul className="montage-pool-list" data-testid="pool-list">
        {studio.filteredPool.map((clip) => {
          const id = Number(clip.id);
          const selected = studio.poolSelection.has(id);
          return (
            <li
              key={id}
              className={`montage-card ${selected ? "is-selected" : ""} ${studio.inSequence.has(String(id)) ? "is-joined" : ""}`}
              draggable
              onDragStart={(e) => e.dataTransfer.setData(POOL_DRAG_TYPE, String(id))}
              onClick={(e) => studio.togglePoolCard(id, e.ctrlKey || e.metaKey)}
              data-testid="pool-card"
            >
              <div className="montage-card-top">
                <KindBadge clip={clip} t={t} />
                <span className="montage-card-title">{clipDisplayTitle(clip, t)}</span>
                <span className="montage-card-duration">{formatDuration(clipDurationSec(clip), t)}</span>
              </div>
              <div className="montage-card-facts">{clipFactLine(clip, {}, t, locale)}</div>
              <button
                type="button"
                className="montage-icon-button"
                aria-label={t("montage.deleteClip")}
                title={t("montage.deleteClip")}
                onClick={(e) => {
                  e.stopPropagation();
                  setConfirm({ kind: "one", id });
                }}
              >
                <Trash2 size={13} />
              </button>
            </li>
          );
        })}
        {studio.poolLoaded && !studio.filteredPool.length && <li className="montage-empty">{t("montage.poolEmpty")}</li>}
      </ul>
      <ModalDialog
        open={confirm !== null}
        onClose={() => setConfirm(null)}
        title={confirm?.kind === "many" ? t("montage.confirmDeleteSelected", { count: studio.poolSelection.size }) : t("montage.confirmDeleteClip")}
        maxWidth="md"
        fillHeight={false}
        footer={
          <>
            <Button variant="secondary" onClick={() => setConfirm(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              variant="danger"
              onClick={() => {
                const c = confirm;
                setConfirm(null);
                if (c?.kind === "one") void studio.deleteClip(c.id);
                else void studio.deleteSelectedClips();
              }}
            >
              {t("montage.confirmDelete")}
            </Button>
          </>
        }
      >
        <p className="montage-muted">{t("montage.confirmDeleteHint")}</p>
      </ModalDialog>
    </section>
  );
}
