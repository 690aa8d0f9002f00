// The project operations the editor's screens offer, over the project commands and stores.
import { desktopBridge } from "../../../lib/desktop-bridge";
import type { ProjectFileExport, ProjectFileImport, ProjectListItem } from "../../../lib/api/snipline";
import { createProjectCommands, type ProjectCommands } from "./project-commands";
import type { TemplateId } from "./project-schema";
import { editorProjectStore } from "../stores/use-editor-project-store";

export interface NewProjectValues {
  isCustomProject: true;
  name: string;
  width: number;
  height: number;
  fps: number;
}

export interface ProjectActions {
  refresh(): Promise<unknown>;
  open(id: number): Promise<{ ok: boolean }>;
  newCustom(values: NewProjectValues): Promise<{ ok: boolean }>;
  newFromTemplate(id: TemplateId | string): Promise<{ ok: boolean }>;
  duplicate(id: number): Promise<{ ok: boolean }>;
  deleteOne(id: number): Promise<{ ok: boolean }>;
  deleteMany(ids: number[]): Promise<{ ok: boolean }>;
  importFile(file: Blob): Promise<{ ok: boolean; data?: ProjectFileImport }>;
  exportFile(): Promise<{ ok: boolean; cancelled?: boolean; data?: ProjectFileExport }>;
  restoreSnapshot(id: unknown): Promise<{ ok: boolean }>;
}

function download(url: string, filename: string) {
  const a = document.createElement("a");
  a.href = url;
  a.download = filename;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
}

export function createProjectActions(commands: ProjectCommands = createProjectCommands({ chooseFolder: desktopBridge ? () => desktopBridge!.chooseDirectory() : null, download })): ProjectActions {
  const store = () => editorProjectStore.getState();
  return {
    refresh: () => store().listProjects(),
    open: (id) => commands.handleOpenProject(id),
    newCustom: (v) => commands.handleNewProject({ kind: "custom", name: v.name, width: v.width, height: v.height, fps: v.fps }),
    newFromTemplate: (id) => commands.handleNewProject({ kind: "template", templateId: id as TemplateId }),
    duplicate: (id) => commands.handleDuplicateProject(id),
    // The screens ask their own question before calling this.
    deleteOne: (id) => commands.handleDeleteProject(id, () => true),
    deleteMany: (ids) => store().deleteProjects(ids),
    importFile: (file) => commands.importProjectFile(file),
    exportFile: () => commands.exportProjectFile(),
    restoreSnapshot: (id) => commands.restoreSnapshot(id),
  };
}

// Newest first; entries without a date last.
export function sortProjects<T extends Pick<ProjectListItem, "updated_at">>(list: T[]): T[] {
  const time = (p: T) => {
    const v = Date.parse(String(p?.updated_at ?? ""));
    return Number.isFinite(v) ? v : -Infinity;
  };
  return [...list].sort((a, b) => time(b) - time(a));
}

export function projectDate(value: unknown, locale: string, withYear: boolean): string {
  const d = new Date(String(value ?? ""));
  if (!value || Number.isNaN(d.getTime())) return "";
  const options: Intl.DateTimeFormatOptions = { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit", hour12: false };
  if (withYear) options.year = "numeric";
  return new Intl.DateTimeFormat(locale === "zh" ? "zh-CN" : "en-US", options).format(d);
}
