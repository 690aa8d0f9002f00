// The project manager: current project settings, new and template projects, project files,
// and the list of all projects with open, duplicate and (batch) delete.
import { Copy, FilePlus2, Loader2, RefreshCw, Trash2, Upload, X, Download } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { clipsOf, tracksOf } from "../../lib/body-utils";
import { clamp } from "../../../../lib/numbers";
import { CANVAS_PRESETS, TEMPLATES, type OutputSettings } from "../../lib/project-contract";
import { projectDate, type ProjectActions, sortProjects } from "../../lib/project-actions";
import { editorProjectStore, useEditorProjectStore } from "../../stores/use-editor-project-store";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

export interface ProjectManagerProps {
  open: boolean;
  onClose: () => void;
  actions: ProjectActions;
  onRequestNew: () => void;
}

export const PROJECT_FILE_ACCEPT = ".snipline,application/vnd.snipline.project+json";

export function ProjectManager({ open, onClose, actions, onRequestNew }: ProjectManagerProps) {
  const t = useT();
  const projectId = useEditorProjectStore((s) => s.projectId);
  const name = useEditorProjectStore((s) => s.projectName);
  const dirty = useEditorProjectStore((s) => s.dirty);
  const body = useEditorProjectStore((s) => s.body);
  const projects = useEditorProjectStore((s) => s.projectList);
  const loading = useEditorProjectStore((s) => s.projectListLoading);
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<number[]>([]);
  const [importing, setImporting] = useState(false);
  const [importFailed, setImportFailed] = useState(false);
  const [batchRunning, setBatchRunning] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const selectAll = useRef<HTMLInputElement | null>(null);

  const close = () => {
    setSelected([]);
    setImportFailed(false);
    onClose();
  };
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, open, { onEscape: close });
  useEffect(() => {
    if (open) void actions.refresh();
  }, [open, actions]);
  useEffect(() => {
    const ids = new Set(projects.map((p) => Number(p.id)));
    setSelected((sel) => (sel.every((id) => ids.has(id)) ? sel : sel.filter((id) => ids.has(id))));
  }, [projects]);

  const shown = useMemo(() => {
    const q = search.trim().toLowerCase();
    return sortProjects(projects).filter((p) => !q || String(p.name ?? "").toLowerCase().includes(q));
  }, [projects, search]);
  const shownIds = shown.map((p) => Number(p.id));
  const allShownSelected = shownIds.length > 0 && shownIds.every((id) => selected.includes(id));
  const someShownSelected = shownIds.some((id) => selected.includes(id));
  useEffect(() => {
    if (selectAll.current) selectAll.current.indeterminate = someShownSelected && !allShownSelected;
  });
  if (!open) return null;

  const output: Partial<OutputSettings> = body?.output ?? {};
  const outW = Number(output.width) || 1920;
  const outH = Number(output.height) || 1080;
  const tracks = tracksOf(body);
  const clipCount = tracks.reduce((n, tr) => n + clipsOf(tr).length, 0);
  const patchOutput = (patch: Partial<OutputSettings>) => editorProjectStore.getState().patchOutput(patch);

  const toggle = (id: number) => setSelected((sel) => (sel.includes(id) ? sel.filter((x) => x !== id) : [...sel, id]));
  const toggleAll = () => setSelected((sel) => (allShownSelected ? sel.filter((id) => !shownIds.includes(id)) : [...new Set([...sel, ...shownIds])]));
  const batchDelete = async () => {
    if (batchRunning || !selected.length) return;
    if (!window.confirm(t("snipline.project.batchDeleteConfirm", { count: selected.length }))) return;
    setBatchRunning(true);
    try {
      const result = await actions.deleteMany(selected);
      if (result?.ok !== false) setSelected([]);
    } finally {
      setBatchRunning(false);
    }
  };
  const onImport = async (file: File | undefined) => {
    if (fileInput.current) fileInput.current.value = "";
    if (!file) return;
    setImporting(true);
    setImportFailed(false);
    try {
      const result = await actions.importFile(file).catch(() => ({ ok: false }));
      if (result?.ok === false) setImportFailed(true);
      else close();
    } finally {
      setImporting(false);
    }
  };

  return (
    <div className="modal-backdrop snipline-modal-backdrop" style={{ zIndex: 100 }} onClick={(e) => e.target === e.currentTarget && close()}>
      <div className="modal-panel snipline-drawer" role="dialog" aria-modal="true" aria-label={t("snipline.project.drawerTitle")} ref={panel}>
        <div className="modal-header">
          <div className="modal-titles">
            <h2 className="modal-title">{t("snipline.project.drawerTitle")}</h2>
            <div className="modal-subtitle">{t("snipline.project.drawerSubtitle")}</div>
          </div>
          <button type="button" className="modal-close" aria-label={t("common.close")} title={t("common.close")} onClick={close}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="modal-body snipline-manager-body">
          <section className="snipline-card">
            <h3>{t("snipline.project.current")}</h3>
            <div className="snipline-inline">
              <input aria-label={t("snipline.project.name")} value={name} onChange={(e) => editorProjectStore.getState().setProjectName(e.target.value)} />
              <span className={`snipline-state ${dirty ? "is-dirty" : ""}`}>{t(dirty ? "snipline.project.unsaved" : "snipline.project.saved")}</span>
            </div>
            <p className="snipline-muted">{t("snipline.project.currentMeta", { id: projectId ?? t("snipline.project.draft"), tracks: tracks.length, clips: clipCount })}</p>
            <h4>{t("snipline.project.outputSettings")}</h4>
            <div className="snipline-chip-row">
              {CANVAS_PRESETS.map((p) => (
                <button key={p.id} type="button" className={`snipline-chip${p.width === outW && p.height === outH ? " is-active" : ""}`} onClick={() => patchOutput({ width: p.width, height: p.height })}>
                  {p.id}
                </button>
              ))}
            </div>
            <div className="snipline-size-row">
              <input type="number" min={320} max={7680} aria-label={t("snipline.project.widthLabel")} value={outW} onChange={(e) => patchOutput({ width: Number(e.target.value) })} />
              <span>×</span>
              <input type="number" min={180} max={4320} aria-label={t("snipline.project.heightLabel")} value={outH} onChange={(e) => patchOutput({ height: Number(e.target.value) })} />
              <label className="snipline-suffix-field">
                <input
                  type="number"
                  min={1}
                  max={1000}
                  step={1}
                  aria-label={t("snipline.project.frameRateLabel")}
                  value={Number(output.fps) || 60}
                  onChange={(e) => {
                    const v = Number(e.target.value);
                    patchOutput({ fps: clamp(Math.round(Number.isFinite(v) && e.target.value !== "" ? v : 60), 1, 1000) });
                  }}
                />
                <span>FPS</span>
              </label>
            </div>
          </section>
          <div className="snipline-button-row">
            <button type="button" className="btn btn-secondary btn-md" onClick={onRequestNew}>
              <FilePlus2 size={14} aria-hidden /> {t("snipline.project.newBlank")}
            </button>
            <button type="button" className="btn btn-secondary btn-md" disabled={importing} onClick={() => fileInput.current?.click()}>
              {importing ? <Loader2 size={14} className="spin" aria-hidden /> : <Upload size={14} aria-hidden />} {t("snipline.project.import")}
            </button>
            <input ref={fileInput} type="file" hidden accept={PROJECT_FILE_ACCEPT} data-testid="snipline-project-import" onChange={(e) => void onImport(e.target.files?.[0])} />
            <button type="button" className="btn btn-secondary btn-md" disabled={!actions.exportFile} onClick={() => void actions.exportFile()}>
              <Download size={14} aria-hidden /> {t("snipline.project.exportProject")}
            </button>
          </div>
          {importFailed && (
            <p className="snipline-error-text" role="alert">
              {t("snipline.project.projectFileImportFailed")}
            </p>
          )}
          <section className="snipline-card">
            <h3>
              {t("snipline.project.fromTemplate")} <span className="snipline-muted">{t("snipline.project.templateCount", { count: TEMPLATES.length })}</span>
            </h3>
            <div className="snipline-template-grid">
              {TEMPLATES.map((tpl) => (
                <button key={tpl.id} type="button" className="snipline-template-row" onClick={() => { void actions.newFromTemplate(tpl.id); close(); }}>
                  <strong>{tpl.label}</strong>
                  <span>{tpl.detail}</span>
                </button>
              ))}
            </div>
          </section>
          <section className="snipline-card">
            <div className="snipline-inline">
              <h3>{t("snipline.project.allProjects", { count: projects.length })}</h3>
              <button type="button" className="snipline-icon-button" title={t("snipline.project.refresh")} aria-label={t("snipline.project.refresh")} onClick={() => void actions.refresh()}>
                <RefreshCw size={14} className={loading ? "spin" : ""} aria-hidden />
              </button>
            </div>
            <input className="snipline-search" placeholder={t("snipline.project.searchPlaceholder")} aria-label={t("snipline.project.searchPlaceholder")} value={search} onChange={(e) => setSearch(e.target.value)} />
            {shown.length > 0 && (
              <div className="snipline-inline">
                <label className="snipline-check-label">
                  <input ref={selectAll} type="checkbox" checked={allShownSelected} onChange={toggleAll} />
                  {t("snipline.project.selectAllVisible", { count: shown.length })}
                </label>
                {selected.length > 0 && <span className="snipline-muted">{t("snipline.project.selectedCount", { count: selected.length })}</span>}
                {selected.length > 0 && (
                  <button type="button" className="btn btn-danger btn-sm" disabled={batchRunning} onClick={() => void batchDelete()}>
                    {batchRunning && <Loader2 size={12} className="spin" aria-hidden />} {t("snipline.project.deleteSelected", { count: selected.length })}
                  </button>
                )}
              </div>
            )}
            {shown.length === 0 && (loading ? <Loader2 size={16} className="spin" aria-hidden /> : <p className="snipline-empty">{t(search.trim() ? "snipline.project.noSearchResults" : "snipline.project.noProjects")}</p>)}
            <ul className="snipline-project-list">
              {shown.map((p) => {
                const id = Number(p.id);
                const label = String(p.name || t("snipline.project.untitled"));
                const cls = ["snipline-project-row", id === projectId ? "is-current" : "", selected.includes(id) ? "is-selected" : ""].filter(Boolean).join(" ");
                return (
                  <li key={String(p.id)} className={cls}>
                    <input type="checkbox" aria-label={t("snipline.project.selectProject", { name: label })} checked={selected.includes(id)} onChange={() => toggle(id)} />
                    <button type="button" className="snipline-project-open" onClick={() => { void actions.open(id); close(); }}>
                      <span className="snipline-project-name">{label}</span>
                      <span className="snipline-muted">#{String(p.id)}</span>
                      <span className="snipline-muted">{projectDate(p.updated_at, t("common.localeCode"), false)}</span>
                    </button>
                    <span className="snipline-row-actions">
                      <button type="button" className="snipline-icon-button" title={t("snipline.project.duplicate")} aria-label={t("snipline.project.duplicate")} onClick={() => { void actions.duplicate(id); close(); }}>
                        <Copy size={14} aria-hidden />
                      </button>
                      <button
                        type="button"
                        className="snipline-icon-button"
                        title={t("snipline.project.delete")}
                        aria-label={t("snipline.project.delete")}
                        onClick={() => {
                          if (!window.confirm(t("snipline.project.deleteConfirm", { name: label }))) return;
                          void actions.deleteOne(id);
                          close();
                        }}
                      >
                        <Trash2 size={14} aria-hidden />
                      </button>
                    </span>
                  </li>
                );
              })}
            </ul>
          </section>
        </div>
      </div>
    </div>
  );
}
