// The project commands the editor's project manager and menus run: new, open, duplicate,
// delete, project file export and import, and snapshot restore. Each resets the playhead and the
// selection after a project change.
import type { ProjectFileExport } from "../../../lib/api/snipline";
import type { SniplineApi } from "../api/snipline-api";
import { sniplineApi } from "../api/snipline-api";
import type { EditorHistoryStore } from "../stores/use-editor-history-store";
import { editorHistoryStore } from "../stores/use-editor-history-store";
import type { EditorProjectStore } from "../stores/use-editor-project-store";
import { editorProjectStore } from "../stores/use-editor-project-store";
import type { EditorStore } from "../stores/use-editor-store";
import { editorStore } from "../stores/use-editor-store";
import { createTemplateBody, type TemplateId } from "./project-schema";
import { TEMPLATES } from "./project-contract";

export interface CommandDeps {
  api?: SniplineApi;
  project?: EditorProjectStore;
  history?: EditorHistoryStore;
  editor?: EditorStore;
  now?: () => Date;
  // The desktop folder chooser; null in a plain browser. Resolves to "" when cancelled.
  chooseFolder?: (() => Promise<string>) | null;
  // Starts a browser download of an address under a file name.
  download?: (url: string, filename: string) => void;
}

const pad = (n: number) => String(n).padStart(2, "0");
export const stampOf = (d: Date) => `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;

export type NewProjectRequest =
  | { kind: "template"; templateId: TemplateId }
  | { kind: "blank" }
  | { kind: "custom"; name: string; width: number; height: number; fps: number };

export function newProjectNameAndBody(request: NewProjectRequest, now: Date) {
  if (request.kind === "custom") {
    const body = createTemplateBody("highlight-16x9");
    body.output = { ...body.output, width: request.width, height: request.height, fps: request.fps };
    return { name: request.name, body };
  }
  if (request.kind === "blank") return { name: `Snipline ${stampOf(now)}`, body: null };
  const label = TEMPLATES.find((t) => t.id === request.templateId)?.label ?? request.templateId;
  return { name: `Snipline ${label} ${stampOf(now)}`, body: createTemplateBody(request.templateId) };
}

export function createProjectCommands(deps: CommandDeps = {}) {
  const api = deps.api ?? sniplineApi;
  const project = deps.project ?? editorProjectStore;
  const history = deps.history ?? editorHistoryStore;
  const editor = deps.editor ?? editorStore;
  const now = deps.now ?? (() => new Date());

  const resetView = () => {
    editor.getState().setPlayhead(0);
    editor.getState().clearSelection();
  };
  // A dirty or saving project is saved first; a failed save does not stop the command.
  const saveFirst = async () => {
    const s = project.getState();
    if (s.projectId !== null && (s.dirty || s.saving)) return (await s.saveProject()).ok;
    return true;
  };

  return {
    async handleNewProject(request: NewProjectRequest) {
      await saveFirst();
      const { name, body } = newProjectNameAndBody(request, now());
      const result = await project.getState().createNewProject(name, body);
      if (result.ok) resetView();
      return result;
    },
    async handleOpenProject(id: number) {
      if (project.getState().projectId === id) return { ok: true };
      const result = await project.getState().openProject(id);
      if (result.ok) resetView();
      return result;
    },
    async handleDuplicateProject(id: number | null = null) {
      const result = await project.getState().duplicateProject(id);
      if (result.ok) resetView();
      return result;
    },
    async handleDeleteProject(id: number, confirm: (text: { zh: string; en: string }) => boolean | Promise<boolean>) {
      if (!(await confirm({ zh: `确定删除 Snipline 工程 #${id} 吗？`, en: `Delete Snipline project #${id}?` }))) return { ok: false, cancelled: true };
      if (project.getState().projectId === id) editor.getState().setPlaying(false);
      const result = await project.getState().deleteProject(id);
      if (result.ok) resetView();
      return result;
    },
    async exportProjectFile(): Promise<{ ok: boolean; cancelled?: boolean; savedPath?: string; data?: ProjectFileExport }> {
      const id = project.getState().projectId;
      if (id === null || !(await saveFirstStrict())) return { ok: false, cancelled: true };
      let destination = "";
      if (deps.chooseFolder) {
        destination = await deps.chooseFolder();
        if (!destination) return { ok: false, cancelled: true };
      }
      const answer = await api.exportProjectFile(id, destination);
      if (answer.saved_path) return { ok: true, savedPath: answer.saved_path, data: answer };
      if (answer.download_url) deps.download?.(answer.download_url, answer.filename || "Snipline.snipline");
      return { ok: true, data: answer };
    },
    async importProjectFile(file: Blob) {
      if (!(await saveFirstStrict())) return { ok: false };
      const record = await api.importProjectFile(file);
      await project.getState().listProjects();
      const id = record.id;
      if (id === null) return { ok: false };
      const result = await project.getState().openProject(id);
      if (result.ok) resetView();
      return { ...result, data: record };
    },
    async restoreSnapshot(snapshotId: unknown) {
      await saveFirst();
      const s = project.getState();
      if (s.projectId === null) return { ok: false };
      if (s.body) history.getState().push(s.body);
      editor.getState().setPlaying(false);
      const answer = await api.restoreSnapshot(s.projectId, snapshotId);
      return project.getState().applyRestoredSnapshot(answer);
    },
  };

  // A needed save must succeed before the project file is written or replaced.
  async function saveFirstStrict() {
    const s = project.getState();
    if (s.projectId !== null && (s.dirty || s.saving)) return (await s.saveProject()).ok;
    return true;
  }
}

export type ProjectCommands = ReturnType<typeof createProjectCommands>;
