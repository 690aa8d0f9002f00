// Saves the open project 1400 ms after the last change, keeps a recovery draft while it is
// dirty, and flushes a due save when the page is hidden or left.
import { useEffect } from "react";
import { editorProjectStore, type EditorProjectState, refusalStands } from "../stores/use-editor-project-store";

export const AUTOSAVE_DELAY_MS = 1400;

// A body the backend refused is not sent again until it (or the name) changes; the toolbar shows
// the refusal meanwhile.
export const saveIsDue = (s: EditorProjectState) => s.projectId !== null && s.body !== null && s.dirty && !s.loading && !s.saving && !refusalStands(s);

export function useProjectAutosave(store = editorProjectStore) {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const schedule = (s: EditorProjectState) => {
      if (timer) clearTimeout(timer);
      timer = null;
      if (!saveIsDue(s)) return;
      const projectId = s.projectId;
      timer = setTimeout(() => {
        timer = null;
        const now = store.getState();
        if (saveIsDue(now) && now.projectId === projectId) void now.saveProject();
      }, AUTOSAVE_DELAY_MS);
    };
    const unsubscribe = store.subscribe((s, prev) => {
      const changed =
        s.body !== prev.body || s.dirty !== prev.dirty || s.loading !== prev.loading || s.saving !== prev.saving || s.projectId !== prev.projectId || s.projectName !== prev.projectName;
      if (!changed) return;
      if (s.dirty && s.projectId !== null && (s.body !== prev.body || s.dirty !== prev.dirty || s.projectId !== prev.projectId || s.projectName !== prev.projectName)) {
        s.persistRecoveryDraft();
      }
      schedule(s);
    });
    const flush = () => {
      const s = store.getState();
      if (saveIsDue(s)) void s.saveProject();
    };
    const onBeforeUnload = (e: BeforeUnloadEvent) => {
      const s = store.getState();
      if (!saveIsDue(s)) return;
      void s.saveProject();
      e.preventDefault();
      e.returnValue = "";
    };
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flush();
    };
    window.addEventListener("beforeunload", onBeforeUnload);
    window.addEventListener("pagehide", flush);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      if (timer) clearTimeout(timer);
      unsubscribe();
      window.removeEventListener("beforeunload", onBeforeUnload);
      window.removeEventListener("pagehide", flush);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [store]);
}
