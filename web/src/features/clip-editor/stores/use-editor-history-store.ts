// The clip editor's undo history: up to 50 body snapshots behind, and the undone ones ahead.
import { createStore, useStore } from "zustand";
import { type Body, deepClone } from "../lib/body-utils";

export const HISTORY_LIMIT = 50;

export interface EditorHistoryState {
  past: Body[];
  future: Body[];
  push(body: Body | null | undefined): void;
  undo(current?: Body | null): Body | null;
  redo(current?: Body | null): Body | null;
  clear(): void;
  canUndo(): boolean;
  canRedo(): boolean;
}

export function createEditorHistoryStore() {
  return createStore<EditorHistoryState>()((set, get) => ({
    past: [],
    future: [],
    push(body) {
      if (body === null || body === undefined) return;
      set((s) => ({ past: [...s.past, deepClone(body)].slice(-HISTORY_LIMIT), future: [] }));
    },
    undo(current) {
      const { past, future } = get();
      if (!past.length) return null;
      const snapshot = past[past.length - 1];
      set({ past: past.slice(0, -1), future: current ? [deepClone(current), ...future] : future });
      return deepClone(snapshot);
    },
    redo(current) {
      const { past, future } = get();
      if (!future.length) return null;
      const snapshot = future[0];
      set({ future: future.slice(1), past: current ? [...past, deepClone(current)].slice(-HISTORY_LIMIT) : past });
      return deepClone(snapshot);
    },
    clear() {
      set({ past: [], future: [] });
    },
    canUndo: () => get().past.length > 0,
    canRedo: () => get().future.length > 0,
  }));
}

export type EditorHistoryStore = ReturnType<typeof createEditorHistoryStore>;

export const editorHistoryStore = createEditorHistoryStore();

export function useEditorHistoryStore<T>(selector: (s: EditorHistoryState) => T): T {
  return useStore(editorHistoryStore, selector);
}
