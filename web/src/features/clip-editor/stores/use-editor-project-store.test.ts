import { beforeEach, describe, expect, it } from "vitest";
import { MemoryStorage } from "../../../test-support/memory-storage";
import type { SniplineApi } from "../api/snipline-api";
import { createTemplateBody } from "../lib/project-schema";
import { createEditorHistoryStore } from "./use-editor-history-store";
import { createEditorProjectStore, recoveryKey, refusalStands } from "./use-editor-project-store";
import { saveIsDue } from "../hooks/use-project-autosave";
import { looseBody } from "../../../test-support/loose-body";

// A history entry told apart by its number.
const snap = (n: number) => looseBody({ n });

let local: MemoryStorage;
let session: MemoryStorage;

beforeEach(() => {
  local = new MemoryStorage();
  session = new MemoryStorage();
  Object.defineProperty(globalThis, "localStorage", { value: local, configurable: true });
  Object.defineProperty(globalThis, "sessionStorage", { value: session, configurable: true });
});

const httpError = (status: number, detail?: unknown) => Object.assign(new Error(`status ${status}`), { response: { status, data: { detail } } });

function fakeApi(overrides: Partial<Record<keyof SniplineApi, (...args: any[]) => any>> = {}) {
  const calls: { name: string; args: unknown[] }[] = [];
  const base: Record<string, (...args: any[]) => any> = {
    listProjects: async () => ({ items: [{ id: 1, name: "P", updated_at: "t" }] }),
    getProject: async (id: number) => ({ id, name: "P", body: createTemplateBody("highlight-16x9"), updated_at: "t0" }),
    updateProject: async (id: number, payload: { name: string; body: unknown }) => ({ id, ...payload, updated_at: "t1" }),
    createProject: async (payload: Record<string, unknown>) => ({ id: 9, name: payload.name, body: payload.body ?? { schema_version: 3 } }),
    deleteProject: async () => ({}),
    deleteProjects: async (ids: number[]) => ({ deleted: ids.length, ids }),
    ...overrides,
  };
  const api = new Proxy(base, {
    get: (target, name: string) => (...args: unknown[]) => {
      calls.push({ name, args });
      return target[name](...args);
    },
  }) as unknown as SniplineApi;
  return { api, calls };
}

const setup = (overrides = {}) => {
  const { api, calls } = fakeApi(overrides);
  const waits: number[] = [];
  const history = createEditorHistoryStore();
  const store = createEditorProjectStore({ api, history, wait: async (ms) => void waits.push(ms), now: () => 1000 });
  return { store, calls, waits, history };
};

describe("history", () => {
  it("keeps the last 50 snapshots and empties the redo list on a push", () => {
    const history = createEditorHistoryStore();
    for (let i = 0; i < 51; i += 1) history.getState().push(snap(i));
    expect(history.getState().past).toHaveLength(50);
    expect(history.getState().past[0]).toEqual(snap(1));
    expect(history.getState().undo(snap(51))).toEqual(snap(50));
    expect(history.getState().future).toEqual([snap(51)]);
    expect(history.getState().redo(snap(50))).toEqual(snap(51));
    history.getState().undo(snap(51));
    history.getState().push(snap(99));
    expect(history.getState().canRedo()).toBe(false);
  });
});

describe("project store", () => {
  it("reopens the session's project, and the last one only when it left a differing draft", async () => {
    session.setItem("snipline:projectId", "4");
    const a = setup();
    await a.store.getState().loadOrCreateProject();
    expect(a.store.getState()).toMatchObject({ projectId: 4, dirty: false, recoveryCandidate: null });
    expect(local.getItem("snipline:lastProjectId")).toBe("4");

    session.clear();
    local.setItem("snipline:lastProjectId", "4");
    const b = setup();
    await b.store.getState().loadOrCreateProject();
    expect(b.store.getState().projectId).toBeNull();
    expect(local.getItem("snipline:lastProjectId")).toBeNull();

    local.setItem("snipline:lastProjectId", "4");
    const draftBody = { ...createTemplateBody("highlight-16x9"), markers: [{ id: "m", time_sec: 1, label: "", color: "#ffffff" }] };
    local.setItem(recoveryKey(4), JSON.stringify({ version: 1, projectId: 4, projectName: "P", body: draftBody, savedAt: 1 }));
    const c = setup();
    await c.store.getState().loadOrCreateProject();
    expect(c.store.getState().recoveryCandidate?.body.markers).toHaveLength(1);
    expect(c.store.getState().restoreRecoveryDraft()).toBe(true);
    expect(c.store.getState()).toMatchObject({ dirty: true, recoveryCandidate: null });
    expect(c.store.getState().body!.markers).toHaveLength(1);
  });

  it("deletes a draft identical to the saved project silently", async () => {
    session.setItem("snipline:projectId", "4");
    const { store } = setup();
    const probe = setup();
    await probe.store.getState().openProject(4);
    local.setItem(recoveryKey(4), JSON.stringify({ version: 1, projectId: 4, projectName: "P", body: probe.store.getState().body, savedAt: 1 }));
    await store.getState().loadOrCreateProject();
    expect(store.getState().recoveryCandidate).toBeNull();
    expect(local.getItem(recoveryKey(4))).toBeNull();
  });

  it("keeps a refused body out of the store with the compatibility code", async () => {
    session.setItem("snipline:projectId", "4");
    const { store } = setup({ getProject: async () => ({ id: 4, name: "Old", body: { schema_version: 2 } }) });
    await store.getState().loadOrCreateProject();
    expect(store.getState()).toMatchObject({ projectId: null, body: null, error: "SNIPLINE_PROJECT_VERSION_UNSUPPORTED" });
    expect(session.getItem("snipline:projectId")).toBeNull();
  });

  it("saves once per project at a time and stores the answer", async () => {
    const { store, calls } = setup();
    await store.getState().openProject(4);
    store.getState().setProjectName("Renamed");
    const [a, b] = [store.getState().saveProject(), store.getState().saveProject()];
    expect(await a).toEqual({ ok: true });
    expect(await b).toEqual({ ok: true });
    expect(calls.filter((c) => c.name === "updateProject")).toHaveLength(1);
    expect(store.getState()).toMatchObject({ dirty: false, saving: false, projectName: "Renamed", projectUpdatedAt: "t1" });
  });

  it("saves again when the body changed during the save, and gives up after four passes", async () => {
    let store: ReturnType<typeof setup>["store"];
    let edits = 0;
    const s = setup({
      updateProject: async (id: number, payload: { name: string; body: unknown }) => {
        if (edits < 10) {
          edits += 1;
          store.getState().commitBody({ ...store.getState().body!, edited: edits });
        }
        return { id, ...payload };
      },
    });
    store = s.store;
    await store.getState().openProject(4);
    store.getState().markDirty();
    expect(await store.getState().saveProject()).toEqual({ ok: false });
    expect(store.getState()).toMatchObject({ error: "save_busy", dirty: true, saving: false });
    expect(s.calls.filter((c) => c.name === "updateProject")).toHaveLength(4);
  });

  it.each([
    [422, 1, [], "SNIPLINE_PROJECT_INVALID"],
    [503, 3, [350, 900], "save_failed"],
  ])("a PATCH answered %i is tried %i time(s)", async (status, attempts, waits, error) => {
    const s = setup({ updateProject: async () => Promise.reject(httpError(status, status === 422 ? { code: "SNIPLINE_PROJECT_INVALID" } : undefined)) });
    await s.store.getState().openProject(4);
    s.store.getState().markDirty();
    expect(await s.store.getState().saveProject()).toEqual({ ok: false });
    expect(s.calls.filter((c) => c.name === "updateProject")).toHaveLength(attempts);
    expect(s.waits).toEqual(waits);
    expect(s.store.getState()).toMatchObject({ dirty: true, error: status === 503 ? "status 503" : error });
  });

  it("autosave leaves a refused body alone until it or the name changes, and tries a failed one again", async () => {
    const refusal = { code: "SNIPLINE_PROJECT_INVALID", params: { field: "overlays[0].text.font_size" }, message: "font_size must be an integer" };
    const s = setup({ updateProject: async () => Promise.reject(httpError(422, refusal)) });
    await s.store.getState().openProject(4);
    s.store.getState().markDirty();
    await s.store.getState().saveProject();
    expect(refusalStands(s.store.getState())).toBe(true);
    expect(s.store.getState().saveRefusal?.error).toMatchObject({ response: { data: { detail: refusal } } });
    expect(saveIsDue(s.store.getState())).toBe(false);
    s.store.getState().setProjectName("Renamed");
    expect(saveIsDue(s.store.getState())).toBe(true);
    await s.store.getState().saveProject();
    s.store.getState().commitBody({ ...s.store.getState().body!, edited: 1 });
    expect(saveIsDue(s.store.getState())).toBe(true);

    const failing = setup({ updateProject: async () => Promise.reject(httpError(503)) });
    await failing.store.getState().openProject(4);
    failing.store.getState().markDirty();
    await failing.store.getState().saveProject();
    expect(failing.store.getState().saveRefusal).toBeNull();
    expect(saveIsDue(failing.store.getState())).toBe(true);
  });

  it("writes recovery drafts only while dirty, and ignores a failing storage", async () => {
    const { store } = setup();
    await store.getState().openProject(4);
    expect(store.getState().persistRecoveryDraft()).toBe(false);
    store.getState().markDirty();
    expect(store.getState().persistRecoveryDraft()).toBe(true);
    expect(JSON.parse(local.getItem(recoveryKey(4))!)).toMatchObject({ version: 1, projectId: 4, projectName: "P", savedAt: 1000 });
    await store.getState().saveProject();
    expect(local.getItem(recoveryKey(4))).toBeNull();
    Object.defineProperty(globalThis, "localStorage", { value: new MemoryStorage(true), configurable: true });
    store.getState().markDirty();
    expect(store.getState().persistRecoveryDraft()).toBe(false);
  });

  it("deleting the open project waits 500 ms and brings it back when the delete fails", async () => {
    const s = setup({ deleteProject: async () => Promise.reject(httpError(500)) });
    await s.store.getState().openProject(4);
    expect(await s.store.getState().deleteProject(4)).toEqual({ ok: false });
    expect(s.waits).toEqual([500]);
    expect(s.store.getState()).toMatchObject({ projectId: 4, loading: false, error: "status 500" });
    expect(session.getItem("snipline:projectId")).toBe("4");
  });

  it("duplicates the open project from its current body", async () => {
    const s = setup();
    await s.store.getState().openProject(4);
    s.store.getState().commitBody({ ...s.store.getState().body!, template_id: "edited" });
    const res = await s.store.getState().duplicateProject();
    expect(res.ok).toBe(true);
    const create = s.calls.find((c) => c.name === "createProject")!;
    expect(create.args[0]).toMatchObject({ name: "P Copy", duplicate_from: 4, body: { template_id: "edited" } });
    expect(s.store.getState().projectId).toBe(9);
  });

  it("batch delete keeps positive ids once", async () => {
    const s = setup();
    expect(await s.store.getState().deleteProjects([3, "3", -1, "x", 5])).toEqual({ ok: true, deleted: 2, ids: [3, 5] });
    expect(await s.store.getState().deleteProjects([0])).toEqual({ ok: false, deleted: 0 });
  });
});
