// The open clip-editor project: its body, saving to the backend (single flight per project,
// retried, re-saved when the body changed meanwhile), the project list and crash-recovery drafts
// in local storage. Every body from the backend or a draft is normalised before it is stored.
import { createStore, useStore } from "zustand";
import { readStored, readStoredJson, removeStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";
import { isTransientFailure } from "../../../lib/api-error";
import { type SniplineApi, sniplineApi, errorDetailCode } from "../api/snipline-api";
import type { ProjectListItem, ProjectRecord } from "../../../lib/api/snipline";
import { isRecord, type JsonObject } from "../../../lib/api/narrow";
import { type Body, deepClone } from "../lib/body-utils";
import type { RecordingRecord } from "../lib/media-records";
import type { AudioSettings, OutputSettings } from "../lib/project-body";
import { normalizeProjectBody } from "../lib/project-schema";
import { editorHistoryStore, type EditorHistoryStore } from "./use-editor-history-store";

export const DEFAULT_PROJECT_NAME = "未命名工程";

export interface RecoveryDraft {
  version: 1;
  projectId: number;
  projectName: string;
  body: Body;
  savedAt: number;
}

export interface EditorProjectState {
  projectId: number | null;
  projectName: string;
  body: Body | null;
  dirty: boolean;
  loading: boolean;
  saving: boolean;
  error: string | null;
  // The listed recordings by id (the media bin fills it).
  mediaCache: Record<string, RecordingRecord>;
  projectList: ProjectListItem[];
  projectListLoading: boolean;
  projectUpdatedAt: string | null;
  recoveryCandidate: RecoveryDraft | null;
  // The last save the backend refused (a client error: the body breaks the contract): the body
  // and name it was sent with and the error. Autosave does not send that same body again.
  saveRefusal: SaveRefusal | null;

  listProjects(): Promise<ProjectListItem[]>;
  setMediaCache(recordings: RecordingRecord[]): void;
  loadOrCreateProject(): Promise<{ ok: boolean }>;
  openProject(id: number): Promise<{ ok: boolean }>;
  createNewProject(name?: string, body?: Body | null): Promise<{ ok: boolean; project?: ProjectRecord }>;
  duplicateProject(id?: number | null): Promise<{ ok: boolean; project?: ProjectRecord }>;
  deleteProject(id: number): Promise<{ ok: boolean }>;
  deleteProjects(ids: unknown[]): Promise<{ ok: boolean; deleted: number; ids?: unknown[] }>;
  saveProject(): Promise<{ ok: boolean }>;
  setProjectName(name: string): void;
  markDirty(): void;
  // Stores an edited body (the timeline store's commit path); marks the project dirty.
  commitBody(body: Body): void;
  patchOutput(patch: Partial<OutputSettings>): void;
  patchAudio(patch: Partial<AudioSettings>): void;
  persistRecoveryDraft(): boolean;
  restoreRecoveryDraft(): boolean;
  discardRecoveryDraft(): void;
  // Stores the backend's restored snapshot; the caller pushed the current body onto the history.
  applyRestoredSnapshot(answer: ProjectRecord): { ok: boolean };
  // Waits for a running save of the open project, if any.
  awaitSave(): Promise<void>;
}

export interface SaveRefusal {
  body: Body;
  name: string;
  error: unknown;
}

// Whether the refused save is the one the store would send now.
export const refusalStands = (s: Pick<EditorProjectState, "saveRefusal" | "body" | "projectName">) =>
  s.saveRefusal !== null && s.saveRefusal.body === s.body && s.saveRefusal.name === s.projectName;

export interface ProjectStoreDeps {
  api?: SniplineApi;
  history?: EditorHistoryStore;
  wait?: (ms: number) => Promise<void>;
  now?: () => number;
  onStopPlayback?: () => void;
}

const RETRY_DELAYS = [0, 350, 900];
const SAVE_PASSES = 4;

export const recoveryKey = (projectId: number | string) => `${StorageKeys.sniplineRecoveryPrefix}${projectId}`;

const positiveInt = (v: unknown): number | null => {
  const n = typeof v === "number" ? v : typeof v === "string" && /^\d+$/.test(v.trim()) ? Number(v) : NaN;
  return Number.isInteger(n) && n > 0 ? n : null;
};

// A draft as stored; its body is normalised before it is offered.
export type StoredDraft = Omit<RecoveryDraft, "body"> & { body: JsonObject };

export function readRecoveryDraft(projectId: number): StoredDraft | null {
  const raw = readStoredJson(recoveryKey(projectId));
  if (!isRecord(raw) || raw.version !== 1 || positiveInt(raw.projectId) !== projectId || !isRecord(raw.body)) return null;
  return {
    version: 1,
    projectId,
    projectName: typeof raw.projectName === "string" ? raw.projectName : "Snipline Project",
    body: raw.body,
    savedAt: Number(raw.savedAt) || 0,
  };
}

const removeDraft = (projectId: unknown) => {
  const id = positiveInt(projectId);
  if (id !== null) removeStored(recoveryKey(id));
};

function errorText(error: unknown, fallback: string): string {
  const code = errorDetailCode(error);
  if (code) return code;
  if (isRecord(error) && typeof error.code === "string" && error.code) return error.code;
  if (isRecord(error) && typeof error.message === "string" && error.message) return error.message;
  return fallback;
}

export function createEditorProjectStore(deps: ProjectStoreDeps = {}) {
  const api = deps.api ?? sniplineApi;
  const history = deps.history ?? editorHistoryStore;
  const wait = deps.wait ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const now = deps.now ?? (() => Date.now());
  const running = new Map<number, Promise<{ ok: boolean }>>();

  async function patchWithRetry(id: number, payload: { name: string; body: Body }): Promise<ProjectRecord> {
    let last: unknown;
    for (const delay of RETRY_DELAYS) {
      if (delay) await wait(delay);
      try {
        return await api.updateProject(id, payload);
      } catch (error) {
        last = error;
        if (!isTransientFailure(error)) throw error;
      }
    }
    throw last;
  }

  return createStore<EditorProjectState>()((set, get) => {
    function rememberLast(id: number) {
      writeStored(StorageKeys.sniplineLastProjectId, String(id));
    }
    function rememberSession(id: number) {
      writeStored(StorageKeys.sniplineProjectId, String(id), "session");
    }
    function forgetSessionAndLast() {
      removeStored(StorageKeys.sniplineProjectId, "session");
      removeStored(StorageKeys.sniplineLastProjectId);
    }

    function recoveryCandidateFor(id: number, name: string, body: Body): RecoveryDraft | null {
      const draft = readRecoveryDraft(id);
      if (!draft) return null;
      let normalized: Body;
      try {
        normalized = normalizeProjectBody(draft.body).body;
      } catch {
        removeDraft(id);
        return null;
      }
      if (draft.projectName !== name || JSON.stringify(draft.body) !== JSON.stringify(body)) return { ...draft, body: normalized };
      removeDraft(id);
      return null;
    }

    // Stores a project record from the backend as the open project.
    function adopt(id: number, record: ProjectRecord, { recovery }: { recovery: boolean }) {
      const body = normalizeProjectBody(record.body).body;
      const name = record.name ?? DEFAULT_PROJECT_NAME;
      rememberSession(id);
      rememberLast(id);
      set({
        projectId: id,
        projectName: name,
        body,
        dirty: false,
        projectUpdatedAt: record.updated_at ?? null,
        recoveryCandidate: recovery ? recoveryCandidateFor(id, name, body) : null,
        saveRefusal: null,
      });
    }

    function emptyState(error: string | null) {
      set({ projectId: null, projectName: "", body: null, mediaCache: {}, recoveryCandidate: null, error, dirty: false });
    }

    // Deleting the open project first stops playback, lets a running save end, forgets the
    // project and waits half a second; the returned state brings it back when the delete fails.
    async function closeForDelete(ids: number[]) {
      const before = get();
      if (before.projectId === null || !ids.includes(before.projectId)) {
        set({ loading: true });
        return null;
      }
      const saved = { projectId: before.projectId, projectName: before.projectName, body: before.body, dirty: before.dirty, projectUpdatedAt: before.projectUpdatedAt };
      deps.onStopPlayback?.();
      await get().awaitSave();
      forgetSessionAndLast();
      set({ projectId: null, projectName: "", body: null, dirty: false, loading: true, recoveryCandidate: null, mediaCache: {} });
      await wait(500);
      return saved;
    }

    function reopenAfterFailedDelete(saved: Awaited<ReturnType<typeof closeForDelete>>) {
      if (!saved) return;
      set({ ...saved });
      rememberSession(saved.projectId);
      rememberLast(saved.projectId);
    }

    async function saveIfNeeded() {
      const s = get();
      if (s.projectId !== null && (s.dirty || s.saving)) await s.saveProject();
    }

    async function runSave(id: number): Promise<{ ok: boolean }> {
      for (let pass = 0; pass < SAVE_PASSES; pass += 1) {
        const s = get();
        if (s.projectId !== id) return { ok: true };
        if (!s.body) return { ok: false };
        if (pass === 0 && !s.dirty) return { ok: true };
        const sentBody = s.body;
        const sentName = s.projectName;
        set({ saving: true, error: null });
        let answer: ProjectRecord;
        try {
          answer = await patchWithRetry(id, { name: sentName, body: normalizeProjectBody(sentBody).body });
        } catch (error) {
          const refused = !isTransientFailure(error);
          if (get().projectId === id) {
            set({ saving: false, dirty: true, error: errorText(error, "save_failed"), saveRefusal: refused ? { body: sentBody, name: sentName, error } : null });
          }
          return { ok: false };
        }
        const after = get();
        if (after.projectId !== id) return { ok: true };
        if (after.body === sentBody && after.projectName === sentName) {
          let body: Body = sentBody;
          try {
            if (isRecord(answer.body)) body = normalizeProjectBody(answer.body).body;
          } catch {
            body = sentBody;
          }
          set({
            projectName: answer.name || sentName,
            body,
            dirty: false,
            saving: false,
            projectUpdatedAt: answer.updated_at ?? after.projectUpdatedAt,
            recoveryCandidate: null,
            saveRefusal: null,
          });
          removeDraft(id);
          rememberLast(id);
          void get().listProjects();
          return { ok: true };
        }
        set({ saving: false, dirty: true });
      }
      set({ saving: false, dirty: true, error: "save_busy" });
      return { ok: false };
    }

    return {
      projectId: null,
      projectName: DEFAULT_PROJECT_NAME,
      body: null,
      dirty: false,
      loading: false,
      saving: false,
      error: null,
      mediaCache: {},
      projectList: [],
      projectListLoading: false,
      projectUpdatedAt: null,
      recoveryCandidate: null,
      saveRefusal: null,

      async listProjects() {
        set({ projectListLoading: true });
        try {
          const items = await api.listProjects({ limit: 50, offset: 0 });
          set({ projectList: items, projectListLoading: false });
          return items;
        } catch {
          set({ projectListLoading: false });
          return [];
        }
      },

      setMediaCache(recordings) {
        const map: Record<string, RecordingRecord> = {};
        for (const r of recordings) map[String(r.id)] = r;
        set({ mediaCache: map });
      },

      async loadOrCreateProject() {
        set({ loading: true, error: null });
        history.getState().clear();
        const sessionId = positiveInt(readStored(StorageKeys.sniplineProjectId, "session"));
        const lastId = positiveInt(readStored(StorageKeys.sniplineLastProjectId));
        const lastHasDraft = lastId !== null && readRecoveryDraft(lastId) !== null;
        if (lastId !== null && !lastHasDraft) removeStored(StorageKeys.sniplineLastProjectId);
        const target = sessionId ?? (lastHasDraft ? lastId : null);
        let keptError: string | null = null;
        if (target !== null) {
          try {
            const record = await api.getProject(target);
            adopt(record.id ?? target, record, { recovery: true });
            set({ loading: false });
            void get().listProjects();
            return { ok: true };
          } catch (error) {
            keptError = errorText(error, "load_failed");
            forgetSessionAndLast();
          }
        }
        emptyState(keptError);
        set({ loading: false });
        await get().listProjects();
        return { ok: keptError === null };
      },

      async openProject(id) {
        const s = get();
        if (s.projectId === id) return { ok: true };
        await saveIfNeeded();
        set({ loading: true, error: null });
        history.getState().clear();
        try {
          const record = await api.getProject(id);
          adopt(record.id ?? id, record, { recovery: true });
          set({ loading: false });
          void get().listProjects();
          return { ok: true };
        } catch (error) {
          set({ loading: false, error: errorText(error, "open_failed") });
          return { ok: false };
        }
      },

      async createNewProject(name = DEFAULT_PROJECT_NAME, body = null) {
        set({ loading: true, error: null });
        history.getState().clear();
        try {
          const record = await api.createProject(body ? { name, body } : { name });
          const id = record.id;
          if (id === null) throw new Error("create_failed");
          removeDraft(id);
          adopt(id, record, { recovery: false });
          set({ loading: false, mediaCache: {} });
          void get().listProjects();
          return { ok: true, project: record };
        } catch (error) {
          set({ loading: false, error: errorText(error, "create_failed") });
          return { ok: false };
        }
      },

      async duplicateProject(id = null) {
        const s = get();
        const sourceId = id ?? s.projectId;
        if (sourceId === null) return { ok: false };
        if (sourceId === s.projectId && (s.dirty || s.saving)) await s.saveProject();
        set({ loading: true, error: null });
        try {
          let name: string;
          let body: Body;
          if (sourceId !== get().projectId) {
            const record = await api.getProject(sourceId);
            name = record.name || "Snipline";
            body = normalizeProjectBody(record.body).body;
          } else {
            name = get().projectName || "Snipline";
            body = normalizeProjectBody(get().body).body;
          }
          history.getState().clear();
          const record = await api.createProject({ name: `${name} Copy`, duplicate_from: sourceId, body });
          const newId = record.id;
          if (newId === null) throw new Error("duplicate_failed");
          removeDraft(newId);
          adopt(newId, record, { recovery: false });
          set({ loading: false, mediaCache: {} });
          void get().listProjects();
          return { ok: true, project: record };
        } catch (error) {
          set({ loading: false, error: errorText(error, "duplicate_failed") });
          return { ok: false };
        }
      },

      async deleteProject(id) {
        const saved = await closeForDelete([id]);
        try {
          await api.deleteProject(id);
          removeDraft(id);
          if (saved) history.getState().clear();
          set({ loading: false });
          void get().listProjects();
          return { ok: true };
        } catch (error) {
          reopenAfterFailedDelete(saved);
          set({ loading: false, error: errorText(error, "delete_failed") });
          return { ok: false };
        }
      },

      async deleteProjects(rawIds) {
        const ids = [...new Set((Array.isArray(rawIds) ? rawIds : []).map(positiveInt).filter((v): v is number => v !== null))];
        if (!ids.length) return { ok: false, deleted: 0 };
        const saved = await closeForDelete(ids);
        try {
          const answer = await api.deleteProjects(ids);
          for (const id of ids) removeDraft(id);
          if (saved) history.getState().clear();
          set({ loading: false });
          void get().listProjects();
          return { ok: true, deleted: answer.deleted ?? 0, ids: answer.ids ?? ids };
        } catch (error) {
          reopenAfterFailedDelete(saved);
          set({ loading: false, error: errorText(error, "batch_delete_failed") });
          return { ok: false, deleted: 0 };
        }
      },

      saveProject() {
        const id = get().projectId;
        if (id === null || id <= 0) return Promise.resolve({ ok: false });
        const current = running.get(id);
        if (current) return current;
        const promise = runSave(id).finally(() => running.delete(id));
        running.set(id, promise);
        return promise;
      },

      async awaitSave() {
        const id = get().projectId;
        const current = id === null ? undefined : running.get(id);
        if (current) await current.catch(() => undefined);
      },

      setProjectName(name) {
        set({ projectName: name, dirty: true });
      },
      markDirty() {
        set({ dirty: true });
      },
      commitBody(body) {
        set({ body, dirty: true });
      },
      patchOutput(patch) {
        const body = get().body;
        if (!body) return;
        set({ body: { ...body, output: { ...body.output, ...patch } }, dirty: true });
      },
      patchAudio(patch) {
        const body = get().body;
        if (!body) return;
        set({ body: { ...body, audio: body.audio ? { ...body.audio, ...patch } : { master_volume: 1, ...patch } }, dirty: true });
      },

      persistRecoveryDraft() {
        const s = get();
        if (s.projectId === null || !s.body || !s.dirty) return false;
        const draft: RecoveryDraft = { version: 1, projectId: s.projectId, projectName: s.projectName || "Snipline Project", body: s.body, savedAt: now() };
        let text: string;
        try {
          text = JSON.stringify(draft);
        } catch {
          return false;
        }
        if (!writeStored(recoveryKey(s.projectId), text)) return false;
        rememberLast(s.projectId);
        return true;
      },

      restoreRecoveryDraft() {
        const s = get();
        const draft = s.recoveryCandidate;
        if (!draft || draft.projectId !== s.projectId) return false;
        history.getState().clear();
        set({ projectName: draft.projectName || s.projectName, body: deepClone(draft.body), dirty: true, recoveryCandidate: null });
        return true;
      },

      discardRecoveryDraft() {
        const s = get();
        if (s.recoveryCandidate) removeDraft(s.recoveryCandidate.projectId);
        else if (s.projectId !== null) removeDraft(s.projectId);
        set({ recoveryCandidate: null });
      },

      applyRestoredSnapshot(answer) {
        try {
          const body = normalizeProjectBody(answer.body).body;
          set({
            projectName: answer.name || get().projectName,
            body,
            dirty: false,
            projectUpdatedAt: answer.updated_at ?? get().projectUpdatedAt,
            recoveryCandidate: null,
          });
          return { ok: true };
        } catch (error) {
          set({ error: errorText(error, "load_failed") });
          return { ok: false };
        }
      },
    };
  });
}

export type EditorProjectStore = ReturnType<typeof createEditorProjectStore>;

export const editorProjectStore = createEditorProjectStore();

export function useEditorProjectStore<T>(selector: (s: EditorProjectState) => T): T {
  return useStore(editorProjectStore, selector);
}
