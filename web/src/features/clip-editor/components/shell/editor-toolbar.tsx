// The editor's toolbar: project name and state, project dialogs, templates, presets, markers,
// management, save and export.
import { Bookmark, ChevronDown, FilePlus2, FolderOpen, Loader2, Palette, Save, Settings2, Upload } from "lucide-react";
import { useState } from "react";
import { formatApiError } from "../../../../lib/api-error";
import { useT } from "../../../../lib/i18n/use-t";
import { TEMPLATES } from "../../lib/project-contract";
import { editorProjectStore, refusalStands, useEditorProjectStore } from "../../stores/use-editor-project-store";
import { ManagementDialog } from "../dialogs/management-dialog";
import { MarkerManager } from "../dialogs/marker-manager";
import { NewProjectDialog } from "../project/new-project-dialog";
import { ProjectManager } from "../project/project-manager";
import type { ProjectActions } from "../../lib/project-actions";

export interface EditorToolbarProps {
  projectName?: string;
  actions: ProjectActions;
  onOpenPresets: () => void;
  onOpenExport: () => void;
  onSeekMarker: (time: number) => void;
}

export function EditorToolbar({ projectName, actions, onOpenPresets, onOpenExport, onSeekMarker }: EditorToolbarProps) {
  const t = useT();
  const storeName = useEditorProjectStore((s) => s.projectName);
  const projectId = useEditorProjectStore((s) => s.projectId);
  const output = useEditorProjectStore((s) => s.body?.output);
  const dirty = useEditorProjectStore((s) => s.dirty);
  const saving = useEditorProjectStore((s) => s.saving);
  const refusal = useEditorProjectStore((s) => (refusalStands(s) ? s.saveRefusal : null));
  const [managerOpen, setManagerOpen] = useState(false);
  const [newOpen, setNewOpen] = useState(false);
  const [templatesOpen, setTemplatesOpen] = useState(false);
  const [managementOpen, setManagementOpen] = useState(false);
  const [markersOpen, setMarkersOpen] = useState(false);
  const meta = t("snipline.project.headerMetaDetailed", {
    id: projectId ?? t("snipline.project.draft"),
    width: output?.width ?? 1920,
    height: output?.height ?? 1080,
    fps: output?.fps ?? 60,
    state: t(dirty ? "snipline.project.unsaved" : "snipline.project.saved"),
  });
  return (
    <header className="snipline-toolbar" data-snipline-region="toolbar">
      <div className="snipline-toolbar-project">
        <input
          className="snipline-toolbar-name"
          aria-label={t("snipline.project.name")}
          value={projectName ?? storeName}
          onChange={(e) => editorProjectStore.getState().setProjectName(e.target.value)}
        />
        <span className="snipline-toolbar-meta" data-testid="snipline-project-meta">{meta}</span>
        {refusal && (
          <span className="snipline-toolbar-refusal" role="alert" data-testid="snipline-save-refused">
            {t("snipline.project.saveRefused", { reason: formatApiError(refusal.error, t, t("snipline.project.unsaved")) })}
          </span>
        )}
      </div>
      <div className="snipline-toolbar-actions">
        <button type="button" className="snipline-tool-button" title={t("snipline.project.openManager")} onClick={() => setManagerOpen(true)}>
          <FolderOpen size={14} aria-hidden /> {t("snipline.project.manager")}
        </button>
        <button type="button" className="snipline-tool-button" title={t("snipline.project.newProject")} onClick={() => setNewOpen(true)}>
          <FilePlus2 size={14} aria-hidden /> {t("snipline.project.new")}
        </button>
        <div className="snipline-template-menu">
          <button
            type="button"
            className="snipline-tool-button snipline-tool-button--icon"
            title={t("snipline.project.fromTemplate")}
            aria-label={t("snipline.project.fromTemplate")}
            aria-expanded={templatesOpen}
            onClick={() => setTemplatesOpen((v) => !v)}
          >
            <ChevronDown size={14} aria-hidden />
          </button>
          {templatesOpen && (
            <div className="snipline-template-list" role="list">
              {TEMPLATES.map((tpl) => (
                <button
                  key={tpl.id}
                  type="button"
                  role="listitem"
                  className="snipline-template-row"
                  onClick={() => {
                    setTemplatesOpen(false);
                    void actions.newFromTemplate(tpl.id);
                  }}
                >
                  <strong>{tpl.label}</strong>
                  <span>{tpl.detail}</span>
                </button>
              ))}
            </div>
          )}
        </div>
        <button type="button" className="snipline-tool-button" title={t("snipline.preset.open")} onClick={onOpenPresets}>
          <Palette size={14} aria-hidden /> {t("snipline.preset.short")}
        </button>
        <button type="button" className="snipline-tool-button" title={t("snipline.marker.manager")} onClick={() => setMarkersOpen(true)}>
          <Bookmark size={14} aria-hidden /> {t("snipline.marker.short")}
        </button>
        <button type="button" className="snipline-tool-button snipline-tool-button--icon" title={t("snipline.project.managementTitle")} aria-label={t("snipline.project.managementTitle")} onClick={() => setManagementOpen(true)}>
          <Settings2 size={14} aria-hidden />
        </button>
        <button type="button" className="snipline-tool-button" title={t("snipline.project.save")} disabled={saving} onClick={() => void editorProjectStore.getState().saveProject()}>
          {saving ? <Loader2 size={14} className="spin" aria-hidden /> : <Save size={14} aria-hidden />}
          {t(saving ? "snipline.project.saving" : dirty ? "snipline.project.save" : "snipline.project.saved")}
        </button>
        <button type="button" className="snipline-tool-button snipline-tool-button--primary" onClick={onOpenExport}>
          <Upload size={14} aria-hidden /> {t("snipline.project.export")}
        </button>
      </div>
      <ProjectManager open={managerOpen} onClose={() => setManagerOpen(false)} actions={actions} onRequestNew={() => { setManagerOpen(false); setNewOpen(true); }} />
      <NewProjectDialog open={newOpen} onClose={() => setNewOpen(false)} onCreate={actions.newCustom} />
      <ManagementDialog open={managementOpen} onClose={() => setManagementOpen(false)} actions={actions} />
      <MarkerManager open={markersOpen} onClose={() => setMarkersOpen(false)} onSeek={onSeekMarker} />
    </header>
  );
}
