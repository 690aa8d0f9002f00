// The clip editor's timeline store: selection, playhead, play state, zoom, snapping, clipboard
// and every edit the interface offers. Edits read the body from the project store, compute a new
// one with the pure body functions, and commit it through `mutateProject`, which also feeds the
// undo history. The actions live in groups: selection (editor-selection), markers and navigation
// (editor-markers), tracks (editor-tracks), property edits (editor-properties) and the timeline
// edits (timeline-actions).
import { createStore, useStore } from "zustand";
import { type Body, deepClone, frameStep } from "../lib/body-utils";
import { numberOr, clamp } from "../../../lib/numbers";
import type { Overlay, TimelineClip } from "../lib/project-body";
import { OVERLAY_TRANSFORM_DEFAULTS } from "../lib/project-contract";
import { snapTime, ZOOM_MAX, ZOOM_MIN } from "../lib/selection-rules";
import { normalizeTransitions } from "../lib/transitions";
import type { EditorContext } from "./editor-store-context";
import { createMarkerActions, type MarkerActions } from "./editor-markers";
import { createPropertyActions, type PropertyActions } from "./editor-properties";
import { createSelectionActions, type SelectionActions } from "./editor-selection";
import { createTrackActions, type TrackActions } from "./editor-tracks";
import { createTimelineActions, type TimelineActions } from "./timeline-actions";
import { editorHistoryStore, type EditorHistoryStore } from "./use-editor-history-store";
import { editorProjectStore, type EditorProjectStore } from "./use-editor-project-store";

export type ClipboardEntry =
  | { type: "clip"; trackId: string | null; trackType: string | null; offset: number; item: TimelineClip }
  | { type: "overlay"; trackId: null; trackType: null; offset: number; item: Overlay };

export type Clipboard = { type: "clip"; trackType: string; item: TimelineClip } | { type: "overlay"; item: Overlay } | { type: "multi"; anchor: number; items: ClipboardEntry[] };

export type ScopeKind = "track" | "all";

interface EditorCoreState {
  selectedClipId: string | null;
  selectedClipIds: string[];
  selectedTransitionId: string | null;
  selectedTrackId: string;
  selectedOverlayTrackId: string;
  playheadSec: number;
  lastUserSeekAt: number;
  isPlaying: boolean;
  snapEnabled: boolean;
  timelineZoom: number;
  timelineFocusRequestId: number;
  clipboard: Clipboard | null;
  propertyEditActive: boolean;
}

interface EditorCoreActions {
  mutateProject(fn: (draft: Body) => Body | null | void, options?: { recordHistory?: boolean }): Body | null;
  undo(): boolean;
  redo(): boolean;
  beginPropertyEdit(): boolean;
  endPropertyEdit(): void;
  beginClipDrag(): void;
  beginOverlayDrag(): void;
  setPlayhead(t: number): void;
  seekPlayhead(t: number): void;
  setPlaying(playing: boolean): void;
  togglePlay(): void;
  setTimelineZoom(z: number): void;
  toggleSnap(): void;
  requestTimelineFocus(): void;
}

export type EditorStoreState = EditorCoreState & EditorCoreActions & SelectionActions & MarkerActions & TrackActions & PropertyActions & TimelineActions;

export interface EditorStoreDeps {
  project?: EditorProjectStore;
  history?: EditorHistoryStore;
  now?: () => number;
}

export const INITIAL_EDITOR_STATE: EditorCoreState = {
  selectedClipId: null,
  selectedClipIds: [],
  selectedTransitionId: null,
  selectedTrackId: "v1",
  selectedOverlayTrackId: "ot1",
  playheadSec: 0,
  lastUserSeekAt: 0,
  isPlaying: false,
  snapEnabled: true,
  timelineZoom: 1,
  timelineFocusRequestId: 0,
  clipboard: null,
  propertyEditActive: false,
};

export function createEditorStore(deps: EditorStoreDeps = {}) {
  const project = deps.project ?? editorProjectStore;
  const history = deps.history ?? editorHistoryStore;
  const now = deps.now ?? (() => Date.now());

  return createStore<EditorStoreState>()((set, get) => {
    const currentBody = () => project.getState().body;

    const mutateProject: EditorCoreActions["mutateProject"] = (fn, { recordHistory = true } = {}) => {
      const body = currentBody();
      if (!body) return null;
      const draft = deepClone(body);
      const result = fn(draft);
      if (result === null) return null;
      const next = normalizeTransitions(result === undefined ? draft : result);
      if (recordHistory) history.getState().push(body);
      project.getState().commitBody(next);
      return next;
    };

    const ctx: EditorContext = {
      get,
      set: (partial) => set(partial),
      body: currentBody,
      mutate: mutateProject,
      pushHistory: () => {
        const body = currentBody();
        if (body) history.getState().push(body);
      },
      snap: (time, { withPlayhead = false } = {}) => {
        const body = currentBody();
        return snapTime(body, time, { enabled: get().snapEnabled, playhead: withPlayhead ? get().playheadSec : null });
      },
    };

    const restoreSnapshot = (snapshot: Body | null) => {
      if (!snapshot) return false;
      project.getState().commitBody(snapshot);
      return true;
    };

    return {
      ...INITIAL_EDITOR_STATE,
      ...createTimelineActions(ctx),
      ...createSelectionActions(ctx),
      ...createMarkerActions(ctx),
      ...createTrackActions(ctx),
      ...createPropertyActions(ctx),

      mutateProject,
      undo: () => restoreSnapshot(history.getState().undo(currentBody())),
      redo: () => restoreSnapshot(history.getState().redo(currentBody())),
      beginPropertyEdit() {
        if (get().propertyEditActive || !currentBody()) return false;
        ctx.pushHistory();
        set({ propertyEditActive: true });
        return true;
      },
      endPropertyEdit() {
        set({ propertyEditActive: false });
      },
      beginClipDrag: () => ctx.pushHistory(),
      beginOverlayDrag: () => ctx.pushHistory(),

      setPlayhead: (t) => set({ playheadSec: Math.max(0, numberOr(t, 0)) }),
      seekPlayhead: (t) => set({ playheadSec: Math.max(0, numberOr(t, 0)), lastUserSeekAt: now(), isPlaying: false }),
      setPlaying: (playing) => set({ isPlaying: Boolean(playing) }),
      togglePlay: () => set({ isPlaying: !get().isPlaying }),
      setTimelineZoom: (z) => set({ timelineZoom: clamp(numberOr(z, 1), ZOOM_MIN, ZOOM_MAX) }),
      toggleSnap: () => set({ snapEnabled: !get().snapEnabled }),
      requestTimelineFocus: () => set({ timelineFocusRequestId: get().timelineFocusRequestId + 1 }),
    };
  });
}

export type EditorStore = ReturnType<typeof createEditorStore>;

export const editorStore = createEditorStore();

export function useEditorStore<T>(selector: (s: EditorStoreState) => T): T {
  return useStore(editorStore, selector);
}

export { frameStep, OVERLAY_TRANSFORM_DEFAULTS };
