// What the editor area shows while no project is open: new project and the recent projects.
import { Clapperboard, FilePlus2, Loader2, RefreshCw, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import type { ProjectListItem } from "../../../../lib/api/snipline";
import { projectDate, type ProjectActions, sortProjects } from "../../lib/project-actions";
import { useEditorProjectStore } from "../../stores/use-editor-project-store";

const ERROR_KEYS: Record<string, string> = {
  SNIPLINE_PROJECT_VERSION_UNSUPPORTED: "snipline.project.schemaUnsupported",
  SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED: "snipline.project.legacyFieldsUnsupported",
};

export function StartPage({ actions, onNew }: { actions: ProjectActions; onNew: () => void }) {
  const t = useT();
  const projects = useEditorProjectStore((s) => s.projectList);
  const loading = useEditorProjectStore((s) => s.projectListLoading);
  const error = useEditorProjectStore((s) => s.error);
  const [busy, setBusy] = useState<number | null>(null);
  useEffect(() => {
    void actions.refresh();
  }, [actions]);
  const shown = sortProjects(projects).slice(0, 12);
  const run = async (id: number, fn: () => Promise<unknown>) => {
    setBusy(id);
    try {
      await fn();
    } finally {
      setBusy(null);
    }
  };
  const remove = (p: ProjectListItem) => {
    const id = Number(p.id);
    if (!(id > 0)) return;
    if (!window.confirm(t("snipline.project.deleteConfirm", { name: p.name || t("snipline.project.untitled") }))) return;
    void run(id, () => actions.deleteOne(id));
  };
  return (
    <div className="snipline-start" data-snipline-start-page>
      <header className="snipline-start-header">
        <span className="snipline-start-brand">
          <Clapperboard size={18} aria-hidden /> Snipline
        </span>
        <h1>{t("snipline.project.startTitle")}</h1>
        <p>{t("snipline.project.startHint")}</p>
      </header>
      {error && (
        <p className="snipline-alert" role="alert" data-testid="snipline-error">
          {ERROR_KEYS[error] ? t(ERROR_KEYS[error]) : error}
        </p>
      )}
      <div className="snipline-start-grid">
        <div className="snipline-start-new">
          <button type="button" className="snipline-start-new-button" onClick={onNew}>
            <FilePlus2 size={28} aria-hidden />
            <strong>{t("snipline.project.startNew")}</strong>
            <span>{t("snipline.project.startNewHint")}</span>
          </button>
          <p className="snipline-note">{t("snipline.project.startNotice")}</p>
        </div>
        <div className="snipline-start-recent">
          <div className="snipline-start-recent-head">
            <h2>
              {t("snipline.project.startRecent")} <span className="snipline-count">{shown.length}</span>
            </h2>
            <button type="button" className="snipline-icon-button" title={t("snipline.project.refresh")} aria-label={t("snipline.project.refresh")} onClick={() => void actions.refresh()}>
              <RefreshCw size={14} className={loading ? "spin" : ""} aria-hidden />
            </button>
          </div>
          {shown.length === 0 && loading && (
            <p className="snipline-empty">
              <Loader2 size={16} className="spin" aria-hidden /> {t("snipline.project.loading")}
            </p>
          )}
          {shown.length === 0 && !loading && (
            <div className="snipline-empty snipline-start-empty">
              <strong>{t("snipline.project.startEmpty")}</strong>
              <p>{t("snipline.project.startEmptyHint")}</p>
            </div>
          )}
          <ul className="snipline-start-list">
            {shown.map((p) => {
              const id = Number(p.id);
              return (
                <li key={String(p.id)} className="snipline-start-row">
                  <button type="button" className="snipline-start-open" disabled={busy !== null} onClick={() => void run(id, () => actions.open(id))}>
                    {busy === id ? <Loader2 size={14} className="spin" aria-hidden /> : <Clapperboard size={14} aria-hidden />}
                    <span className="snipline-start-name">{String(p.name || t("snipline.project.untitled"))}</span>
                    <span className="snipline-start-date">{projectDate(p.updated_at, t("common.localeCode"), true)}</span>
                    <span className="snipline-start-id">#{String(p.id)}</span>
                  </button>
                  <button type="button" className="snipline-icon-button" disabled={busy !== null} title={t("snipline.project.delete")} aria-label={t("snipline.project.delete")} onClick={() => remove(p)}>
                    <Trash2 size={14} aria-hidden />
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
      </div>
    </div>
  );
}
