// The clip editor's timeline store: selection, playhead, play state, zoom, snapping, clipboard
// and every edit the interface offers. Edits read the body from the project store, compute a new
// one with the pure body functions, and commit it through `mutateProject`, which also feeds the
// undo history. The insert, move, paste, delete, split and trim actions live in timeline-actions.ts.
import { createStore, useStore } from "zustand";
import { type Body, clipsOf, deepClone, findClip, findOverlay, findTrack, frameStep, isObject, type Item, metaOf, overlayRowId, overlayRows, overlaysOf, randomId, tracksOf } from "../lib/body-utils";
import { clamp, numberOr } from "../../../lib/numbers";
import { clipDuration, clipEnd, clipStart, overlayEnd, overlayStart } from "../lib/clip-timing";
import { applyMotionPreset, type EditResult, moveKeyframe, removeKeyframe, updateTransformAtTime, upsertKeyframe } from "../lib/keyframes";
import { moveAudioKeyframe, removeAudioKeyframe, setVolumeAtTime, upsertAudioKeyframe } from "../lib/audio-envelope";
import { COLOR_ADJUST_LIMITS, DEFAULT_MARKER_COLOR, filterPatchByCapability, hasCapability, overlayMaterialKind, OVERLAY_TRANSFORM_DEFAULTS, TRANSITION_MODEL } from "../lib/project-contract";
import { orderAndLabelTracks } from "../lib/project-schema";
import { editPoints, linkSet, selectionClosure, snapTime, ZOOM_MAX, ZOOM_MIN } from "../lib/selection-rules";
import { cleanTrackName, insertTrack } from "../lib/track-rules";
import { clipRef, type EndpointRef, normalizeTransitions, overlayRef, resolvedTransitions, setTransition, transitionAt, updateTransitionById } from "../lib/transitions";
import { type EditorContext, effectiveSelection, rowUsable, selectedItems, trackOfItem, trackUsable } from "./editor-store-context";
import { createTimelineActions, type TimelineActions } from "./timeline-actions";
import { editorHistoryStore, type EditorHistoryStore } from "./use-editor-history-store";
import { editorProjectStore, type EditorProjectStore } from "./use-editor-project-store";

export type Clipboard =
  | { type: "clip"; trackType: string; item: Item }
  | { type: "overlay"; item: Item }
  | { type: "multi"; anchor: number; items: { type: "clip" | "overlay"; trackId: string | null; trackType: string | null; offset: number; item: Item }[] };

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

  selectClip(id: string, trackId?: string): void;
  selectOverlay(id: string): void;
  toggleClipSelection(id: string, trackId?: string): void;
  toggleOverlaySelection(id: string): void;
  selectClipIds(ids: string[], primary?: string | null, trackId?: string): void;
  selectTransition(id: string): boolean;
  selectTrack(id: string): boolean;
  selectOverlayTrack(id?: string): void;
  clearSelection(): void;
  selectAllTimelineItems(): boolean;
  selectTimelineItemsFromPlayhead(side?: "left" | "right"): boolean;
  selectTimelineItemsRelativeToClip(clipId: string, side?: "left" | "right"): boolean;

  jumpToPreviousEditPoint(): boolean;
  jumpToNextEditPoint(): boolean;
  addMarkerAtPlayhead(): string | null;
  updateMarker(id: string, patch: { label?: unknown; color?: unknown; time_sec?: unknown }): boolean;
  deleteMarker(id: string): boolean;
  deleteMarkerNearPlayhead(): boolean;
  jumpToPreviousMarker(): boolean;
  jumpToNextMarker(): boolean;
  setExportRange(range: { range_mode?: string; range_start_sec?: number; range_end_sec?: number | null }, options?: { recordHistory?: boolean }): boolean;

  addVideoTrack(afterTrackId?: string | null): string | null;
  addAudioTrack(afterTrackId?: string | null): string | null;
  addOverlayTrack(): string | null;
  moveOverlayTrack(id: string, dir: "up" | "down"): boolean;
  canRemoveTrack(id: string): boolean;
  removeTrack(id: string): boolean;
  canMoveTrack(id: string, dir: "up" | "down"): boolean;
  moveTrack(id: string, dir: "up" | "down"): boolean;
  canMoveTrackTo(id: string, targetId: string, place: "before" | "after"): boolean;
  moveTrackTo(id: string, targetId: string, place: "before" | "after"): boolean;
  updateTrack(id: string, patch: Item, options?: { recordHistory?: boolean }): boolean;
  renameTrack(id: string, name: unknown): boolean;
  toggleTrackLocked(id: string): boolean;
  toggleTrackHidden(id: string): boolean;
  toggleTrackMuted(id: string): boolean;
  toggleTrackSolo(id: string): boolean;
  canCompactSelectedTrackGaps(): boolean;
  compactSelectedTrackGaps(): boolean;

  canGroupSelectedItems(): boolean;
  groupSelectedItems(): boolean;
  canUngroupSelectedItems(): boolean;
  ungroupSelectedItems(): boolean;
  canSelectLinkedClips(): boolean;
  selectLinkedClips(): boolean;
  canLinkSelectedClips(): { ok: boolean; reason?: string };
  linkSelectedClips(): { ok: boolean; reason?: string };
  canUnlinkSelectedClips(): boolean;
  unlinkSelectedClips(): { ok: boolean; reason?: string };

  updateSelectedClip(patch: Item): boolean;
  updateClip(clipId: string, trackId: string, patch: Item, options?: { recordHistory?: boolean }): boolean;
  updateSelectedColor(colorPatch: Item): boolean;
  canApplySelectedColorToScope(scope?: ScopeKind, color?: Item): boolean;
  applySelectedColorToScope(scope?: ScopeKind, color?: Item): boolean;
  updateSelectedTransition(type: string, duration?: number): boolean;
  updateSelectedTransitionType(type: string): boolean;
  updateSelectedTransitionDuration(edge: "in" | "out", seconds: number): boolean;
  canApplySelectedTransitionToScope(scope?: ScopeKind, type?: string, duration?: number): boolean;
  applySelectedTransitionToScope(scope?: ScopeKind, type?: string, duration?: number): boolean;

  upsertClipKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  removeClipKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  moveClipKeyframe(clipId: string, trackId: string, from: number, to: number, options?: { recordHistory?: boolean }): boolean;
  updateClipTransformAtTime(clipId: string, trackId: string, playheadSec: number, patch: Item): boolean;
  applyClipMotionPreset(clipId: string, trackId: string, preset: string): boolean;
  upsertOverlayKeyframe(id: string, playheadSec: number): boolean;
  removeOverlayKeyframe(id: string, playheadSec: number): boolean;
  moveOverlayKeyframe(id: string, from: number, to: number, options?: { recordHistory?: boolean }): boolean;
  updateOverlayTransformAtTime(id: string, playheadSec: number, patch: Item): boolean;
  applyOverlayMotionPreset(id: string, preset: string): boolean;
  upsertClipAudioKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  removeClipAudioKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  moveClipAudioKeyframe(clipId: string, trackId: string, from: number, to: number, options?: { recordHistory?: boolean }): boolean;
  updateClipVolumeAtTime(clipId: string, trackId: string, playheadSec: number, volume: number): boolean;
  updateOverlayTransform(id: string, patch: Item): boolean;
  updateOverlay(id: string, patch: Item): boolean;
  updateOverlayText(id: string, patch: Item): boolean;
}

export type EditorStoreState = EditorCoreState & EditorCoreActions & TimelineActions;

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

const EPS = 1e-6;
const HEX6 = /^#[0-9a-f]{6}$/i;

function normalizeColorValue(color: unknown): Item | null {
  if (!isObject(color)) return null;
  const adj = (v: unknown) => clamp(numberOr(v, 0), COLOR_ADJUST_LIMITS[0], COLOR_ADJUST_LIMITS[1]);
  const preset = color.filter_preset === "none" || color.filter_preset === "" || color.filter_preset === undefined ? null : color.filter_preset;
  return { brightness: adj(color.brightness), contrast: adj(color.contrast), saturation: adj(color.saturation), filter_preset: preset };
}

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
        return snapTime(body ?? {}, time, { enabled: get().snapEnabled, playhead: withPlayhead ? get().playheadSec : null });
      },
    };

    // Runs a body editor that reports {changed, body} and commits only a change.
    const commitEdit = (run: (body: Body) => EditResult, recordHistory = true): boolean => {
      const body = currentBody();
      if (!body) return false;
      const res = run(body);
      if (!res.changed) return false;
      mutateProject(() => res.body, { recordHistory });
      return true;
    };

    const selection = () => effectiveSelection(get());

    // One undo step that gives each node the same outgoing transition.
    const setOutgoingTransitions = (refs: EndpointRef[], type: string, duration: number) =>
      mutateProject((draft) => refs.reduce<Body>((next, ref) => setTransition(next, ref, "out", type, duration) ?? next, draft)) !== null;

    const restoreSnapshot = (snapshot: Body | null) => {
      if (!snapshot) return false;
      project.getState().commitBody(snapshot);
      return true;
    };

    const selectItems = (ids: string[], primary: string | null, trackId: string) =>
      set({ selectedClipIds: [...new Set(ids.map(String))], selectedClipId: primary, selectedTrackId: trackId, selectedTransitionId: null });

    const seekTo = (t: number) => set({ playheadSec: Math.max(0, t), isPlaying: false });

    // The items an action on the selection may change: clips on usable tracks, overlays on usable rows.
    const usableSelection = (body: Body, { videoOnly = false } = {}) => {
      const { clips, overlays } = selectedItems(body, selection());
      return {
        clips: clips.filter(({ track }) => trackUsable(track) && (!videoOnly || track.type === "video")),
        overlays: overlays.filter((o) => rowUsable(body, o)),
      };
    };

    const scopeTargets = (body: Body, scope: ScopeKind, capability: "color" | "transition") => {
      const primary = get().selectedClipId;
      if (!primary) return null;
      const asClip = findClip(body, primary);
      const asOverlay = findOverlay(body, primary);
      let refTrack: string | null = null;
      let refRow: string | null = null;
      if (asClip && asClip.track.type === "video" && trackUsable(asClip.track)) refTrack = asClip.track.id;
      else if (asOverlay && rowUsable(body, asOverlay)) refRow = overlayRowId(asOverlay);
      else return null;
      const clips: { clip: Item; track: Item }[] = [];
      for (const track of tracksOf(body)) {
        if (track.type !== "video" || !trackUsable(track)) continue;
        if (scope === "track" && track.id !== refTrack) continue;
        for (const clip of clipsOf(track)) clips.push({ clip, track });
      }
      const overlays = overlaysOf(body).filter(
        (o) => rowUsable(body, o) && hasCapability(overlayMaterialKind(o), capability) && (scope === "all" || (refRow !== null && overlayRowId(o) === refRow)),
      );
      return { clips, overlays };
    };

    const flipTrackFlag = (id: string, flag: "locked" | "hidden" | "muted") =>
      mutateProject((draft) => {
        const track = findTrack(draft, id);
        if (track) {
          track[flag] = !track[flag];
          return draft;
        }
        if (flag === "muted") return null;
        const rows = overlayRows(draft).map((r) => ({ ...r }));
        const row = rows.find((r) => r.id === id);
        if (!row) return null;
        row[flag] = !row[flag];
        draft.overlay_tracks = rows;
        return draft;
      }) !== null;

    const markerTimes = () => (Array.isArray(currentBody()?.markers) ? currentBody()!.markers : []).map((m: Item) => numberOr(m.time_sec, 0)).sort((a: number, b: number) => a - b);

    const addTrack = (type: "video" | "audio", afterTrackId: string | null) => {
      let id: string | null = null;
      mutateProject((draft) => {
        id = insertTrack(draft, type, { afterId: afterTrackId }).id;
        return draft;
      });
      if (id) set({ selectedTrackId: id });
      return id;
    };

    const canRemove = (body: Body, id: string) => {
      const track = findTrack(body, id);
      if (track) {
        if (track.locked || clipsOf(track).length) return false;
        return tracksOf(body).filter((t) => t.type === track.type).length > 1;
      }
      const rows = overlayRows(body);
      const row = rows.find((r) => r.id === id);
      if (!row || rows.length <= 1 || row.locked) return false;
      return !overlaysOf(body).some((o) => overlayRowId(o) === id);
    };

    const trackMoveTarget = (body: Body, id: string, dir: "up" | "down") => {
      const tracks = tracksOf(body);
      const i = tracks.findIndex((t) => t.id === id);
      if (i < 0 || (tracks[i].type !== "video" && tracks[i].type !== "audio")) return -1;
      const same = tracks.map((t, j) => ({ t, j })).filter((e) => e.t.type === tracks[i].type);
      const k = same.findIndex((e) => e.j === i);
      const n = dir === "up" ? k - 1 : k + 1;
      return n >= 0 && n < same.length ? same[n].j : -1;
    };

    const moveToOrder = (body: Body, id: string, targetId: string, place: "before" | "after") => {
      const tracks = tracksOf(body);
      const moving = tracks.find((t) => t.id === id);
      const target = tracks.find((t) => t.id === targetId);
      if (!moving || !target || moving === target || moving.type !== target.type) return null;
      const rest = tracks.filter((t) => t !== moving);
      const at = rest.indexOf(target) + (place === "after" ? 1 : 0);
      rest.splice(at, 0, moving);
      return rest.map((t) => t.id).join("|") === tracks.map((t) => t.id).join("|") ? null : rest;
    };

    const groupIdsOfSelection = (body: Body) => {
      const { clips, overlays } = selectedItems(body, selection());
      return new Set([...clips.map((c) => metaOf(c.clip).group_id), ...overlays.map((o) => metaOf(o).group_id)].filter(Boolean));
    };

    const allItems = (body: Body) => [...tracksOf(body).flatMap(clipsOf), ...overlaysOf(body)];

    const primaryLinkSet = () => {
      const body = currentBody();
      const primary = get().selectedClipId;
      if (!body || !primary || !findClip(body, primary)) return [];
      return linkSet(body, primary);
    };

    const linkCheck = (body: Body): { ok: boolean; reason?: string; video?: { clip: Item; track: Item }; audio?: { clip: Item; track: Item } } => {
      const ids = selection();
      if (ids.length !== 2) return { ok: false, reason: "requires_video_audio_pair" };
      const { clips } = selectedItems(body, ids);
      const video = clips.find((c) => c.track.type === "video");
      const audio = clips.find((c) => c.track.type === "audio");
      if (clips.length !== 2 || !video || !audio) return { ok: false, reason: "requires_video_audio_pair" };
      if (video.track.locked || audio.track.locked) return { ok: false, reason: "track_locked" };
      const linked = (c: Item) => Boolean(metaOf(c).linked_audio_clip_id || metaOf(c).source_clip_id || metaOf(c).linked_from_video);
      if (linked(video.clip) || linked(audio.clip)) return { ok: false, reason: "already_linked" };
      return { ok: true, video, audio };
    };

    const primaryEndpoint = (body: Body): EndpointRef | null => {
      const primary = get().selectedClipId;
      if (!primary) return null;
      const asOverlay = findOverlay(body, primary);
      if (asOverlay) return overlayRef(asOverlay);
      const found = findClip(body, primary);
      return found && found.track.type === "video" ? clipRef(found.clip, found.track.id) : null;
    };

    const selectedNodeRefs = (body: Body): EndpointRef[] => {
      const { clips, overlays } = usableSelection(body, { videoOnly: true });
      const refs = [...clips.map(({ clip, track }) => clipRef(clip, track.id)), ...overlays.map(overlayRef)];
      if (refs.length) return refs;
      const p = primaryEndpoint(body);
      return p ? [p] : [];
    };

    const transitionTargets = (body: Body, scope: ScopeKind) => {
      const targets = scopeTargets(body, scope, "transition");
      if (!targets) return [];
      return [...targets.clips.map(({ clip, track }) => clipRef(clip, track.id)), ...targets.overlays.map(overlayRef)];
    };

    const differsFromWanted = (body: Body, ref: EndpointRef, type: string, duration: number) => {
      const current = transitionAt(body, ref, "out");
      const curType = current?.type ?? "cut";
      const curDuration = current?.duration_sec ?? 0;
      const wantedDuration = type === "cut" ? 0 : duration;
      return curType !== type || Math.abs(curDuration - wantedDuration) > 1e-6;
    };

    const timeline = createTimelineActions(ctx);

    return {
      ...INITIAL_EDITOR_STATE,
      ...timeline,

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

      selectClip(id, trackId = "v1") {
        const body = currentBody();
        selectItems(body ? selectionClosure(body, String(id)) : [String(id)], String(id), trackId);
      },
      selectOverlay(id) {
        const body = currentBody();
        selectItems(body ? selectionClosure(body, String(id)) : [String(id)], String(id), "overlay");
      },
      toggleClipSelection(id, trackId = "v1") {
        toggle(String(id), trackId);
      },
      toggleOverlaySelection(id) {
        toggle(String(id), "overlay");
      },
      selectClipIds(ids, primary = null, trackId = "v1") {
        const list = [...new Set((ids ?? []).map(String))];
        const p = primary !== null && list.includes(String(primary)) ? String(primary) : (list[list.length - 1] ?? null);
        set({ selectedClipIds: list, selectedClipId: p, selectedTrackId: trackId, selectedTransitionId: null });
      },
      selectTransition(id) {
        const body = currentBody();
        if (!body) return false;
        const r = resolvedTransitions(body).find((e) => e.id === id);
        if (!r) return false;
        const node = r.toNode ?? r.fromNode!;
        const trackId = node.ref.kind === "overlay" ? "overlay" : node.ref.track_id;
        set({ selectedTransitionId: id, selectedClipIds: [node.ref.id], selectedClipId: node.ref.id, selectedTrackId: trackId, playheadSec: Math.max(0, r.cut_sec), isPlaying: false });
        return true;
      },
      selectTrack(id) {
        const body = currentBody();
        if (!body || !findTrack(body, id)) return false;
        set({ selectedTrackId: id, selectedClipId: null, selectedClipIds: [], selectedTransitionId: null });
        return true;
      },
      selectOverlayTrack(id = "ot1") {
        set({ selectedOverlayTrackId: id || "ot1", selectedClipId: null, selectedClipIds: [], selectedTransitionId: null });
      },
      clearSelection() {
        set({ selectedClipId: null, selectedClipIds: [], selectedTransitionId: null });
      },
      selectAllTimelineItems: () => selectWhere(() => true),
      selectTimelineItemsFromPlayhead(side = "right") {
        const p = get().playheadSec;
        return selectWhere((start, end) => (side === "right" ? end > p + EPS : start < p));
      },
      selectTimelineItemsRelativeToClip(clipId, side = "right") {
        const body = currentBody();
        const found = body ? findClip(body, clipId) : null;
        if (!found) return false;
        const e = clipEnd(found.clip);
        return selectWhere((start) => (side === "right" ? start >= e - EPS : start < e));
      },

      jumpToPreviousEditPoint() {
        const p = get().playheadSec;
        const prev = editPoints(currentBody() ?? {}).filter((t) => t < p - 0.001).pop();
        if (prev === undefined) return false;
        seekTo(prev);
        return true;
      },
      jumpToNextEditPoint() {
        const p = get().playheadSec;
        const next = editPoints(currentBody() ?? {}).find((t) => t > p + 0.001);
        if (next === undefined) return false;
        seekTo(next);
        return true;
      },
      addMarkerAtPlayhead() {
        const id = `mk-${randomId(12)}`;
        const done = mutateProject((draft) => {
          const markers = Array.isArray(draft.markers) ? draft.markers : [];
          markers.push({ id, time_sec: Math.max(0, get().playheadSec), label: "", color: DEFAULT_MARKER_COLOR });
          draft.markers = markers.sort((a: Item, b: Item) => numberOr(a.time_sec, 0) - numberOr(b.time_sec, 0));
          return draft;
        });
        return done ? id : null;
      },
      updateMarker(id, patch) {
        const body = currentBody();
        const marker = (Array.isArray(body?.markers) ? body!.markers : []).find((m: Item) => m.id === id);
        if (!marker) return false;
        const label = patch.label !== undefined ? String(patch.label ?? "").slice(0, 80) : marker.label;
        const color = patch.color !== undefined ? (typeof patch.color === "string" && HEX6.test(patch.color) ? patch.color : DEFAULT_MARKER_COLOR) : marker.color;
        const time = patch.time_sec !== undefined ? Math.max(0, numberOr(patch.time_sec, 0)) : numberOr(marker.time_sec, 0);
        if (label === marker.label && color === marker.color && Math.abs(time - numberOr(marker.time_sec, 0)) <= 1e-4) return false;
        return (
          mutateProject((draft) => {
            draft.markers = draft.markers
              .map((m: Item) => (m.id === id ? { ...m, label, color, time_sec: time } : m))
              .sort((a: Item, b: Item) => numberOr(a.time_sec, 0) - numberOr(b.time_sec, 0));
            return draft;
          }) !== null
        );
      },
      deleteMarker(id) {
        const body = currentBody();
        if (!(Array.isArray(body?.markers) && body!.markers.some((m: Item) => m.id === id))) return false;
        return mutateProject((draft) => ({ ...draft, markers: draft.markers.filter((m: Item) => m.id !== id) })) !== null;
      },
      deleteMarkerNearPlayhead() {
        const body = currentBody();
        const p = get().playheadSec;
        let best: Item | null = null;
        let bestD = Infinity;
        for (const m of Array.isArray(body?.markers) ? body!.markers : []) {
          const d = Math.abs(numberOr(m.time_sec, 0) - p);
          if (d <= 0.15 && d <= bestD) {
            best = m;
            bestD = d;
          }
        }
        return best ? get().deleteMarker(best.id) : false;
      },
      jumpToPreviousMarker() {
        const p = get().playheadSec;
        const prev = markerTimes().filter((t: number) => t < p - 0.001).pop();
        if (prev === undefined) return false;
        seekTo(prev);
        return true;
      },
      jumpToNextMarker() {
        const p = get().playheadSec;
        const next = markerTimes().find((t: number) => t > p + 0.001);
        if (next === undefined) return false;
        seekTo(next);
        return true;
      },
      setExportRange(range, { recordHistory = true } = {}) {
        const body = currentBody();
        if (!body) return false;
        const out = isObject(body.output) ? body.output : {};
        const next = { range_mode: range.range_mode ?? out.range_mode, range_start_sec: range.range_start_sec ?? out.range_start_sec, range_end_sec: range.range_end_sec !== undefined ? range.range_end_sec : out.range_end_sec };
        if (next.range_mode === out.range_mode && next.range_start_sec === out.range_start_sec && next.range_end_sec === out.range_end_sec) return false;
        return mutateProject((draft) => ({ ...draft, output: { ...draft.output, ...next } }), { recordHistory }) !== null;
      },

      addVideoTrack: (after = null) => addTrack("video", after),
      addAudioTrack: (after = null) => addTrack("audio", after),
      addOverlayTrack() {
        const id = `ot-${randomId(8)}`;
        const done = mutateProject((draft) => {
          const rows = overlayRows(draft).map((r) => ({ ...r }));
          rows.push({ id, label: `文字轨${rows.length + 1}`, locked: false, hidden: false });
          draft.overlay_tracks = rows;
          return draft;
        });
        if (!done) return null;
        set({ selectedOverlayTrackId: id });
        return id;
      },
      moveOverlayTrack(id, dir) {
        return (
          mutateProject((draft) => {
            const rows = overlayRows(draft).map((r) => ({ ...r }));
            const i = rows.findIndex((r) => r.id === id);
            const j = dir === "up" ? i - 1 : i + 1;
            if (i < 0 || j < 0 || j >= rows.length) return null;
            [rows[i], rows[j]] = [rows[j], rows[i]];
            draft.overlay_tracks = rows;
            return draft;
          }) !== null
        );
      },
      canRemoveTrack: (id) => {
        const body = currentBody();
        return !!body && canRemove(body, id);
      },
      removeTrack(id) {
        const body = currentBody();
        if (!body || !canRemove(body, id)) return false;
        const isTrack = !!findTrack(body, id);
        mutateProject((draft) => {
          if (isTrack) draft.tracks = orderAndLabelTracks(tracksOf(draft).filter((t) => t.id !== id));
          else draft.overlay_tracks = overlayRows(draft).filter((r) => r.id !== id);
          return draft;
        });
        if (isTrack && get().selectedTrackId === id) set({ selectedTrackId: "v1", selectedClipId: null, selectedClipIds: [] });
        if (!isTrack && get().selectedOverlayTrackId === id) set({ selectedOverlayTrackId: overlayRows(currentBody()!)[0]?.id ?? "ot1" });
        return true;
      },
      canMoveTrack: (id, dir) => {
        const body = currentBody();
        return !!body && trackMoveTarget(body, id, dir) >= 0;
      },
      moveTrack(id, dir) {
        return (
          mutateProject((draft) => {
            const j = trackMoveTarget(draft, id, dir);
            if (j < 0) return null;
            const tracks = tracksOf(draft);
            const i = tracks.findIndex((t) => t.id === id);
            [tracks[i], tracks[j]] = [tracks[j], tracks[i]];
            draft.tracks = orderAndLabelTracks(tracks);
            return draft;
          }) !== null
        );
      },
      canMoveTrackTo: (id, targetId, place) => {
        const body = currentBody();
        return !!body && moveToOrder(body, id, targetId, place) !== null;
      },
      moveTrackTo(id, targetId, place) {
        return (
          mutateProject((draft) => {
            const order = moveToOrder(draft, id, targetId, place);
            if (!order) return null;
            draft.tracks = orderAndLabelTracks(order);
            return draft;
          }) !== null
        );
      },
      updateTrack(id, patch, { recordHistory = true } = {}) {
        return (
          mutateProject((draft) => {
            const track = findTrack(draft, id);
            if (!track) return null;
            Object.assign(track, patch);
            return draft;
          }, { recordHistory }) !== null
        );
      },
      renameTrack(id, name) {
        const body = currentBody();
        const track = body ? findTrack(body, id) : null;
        if (!track) return false;
        const clean = cleanTrackName(name);
        if ((track.name ?? null) === clean) return false;
        return get().updateTrack(id, { name: clean });
      },
      toggleTrackLocked: (id) => flipTrackFlag(id, "locked"),
      toggleTrackHidden: (id) => flipTrackFlag(id, "hidden"),
      toggleTrackMuted: (id) => flipTrackFlag(id, "muted"),
      toggleTrackSolo(id) {
        const body = currentBody();
        const track = body ? findTrack(body, id) : null;
        if (!track || track.type !== "audio") return false;
        return get().updateTrack(id, { solo: !track.solo });
      },
      canCompactSelectedTrackGaps: () => compactPlan() !== null,
      compactSelectedTrackGaps() {
        const plan = compactPlan();
        if (!plan) return false;
        return (
          mutateProject((draft) => {
            const track = findTrack(draft, plan.trackId)!;
            for (const clip of clipsOf(track)) clip.timeline_start = plan.starts.get(String(clip.id)) ?? clip.timeline_start;
            track.clips.sort((a: Item, b: Item) => a.timeline_start - b.timeline_start);
            return draft;
          }) !== null
        );
      },

      canGroupSelectedItems: () => selection().length >= 2,
      groupSelectedItems() {
        if (selection().length < 2) return false;
        const group = `grp-${randomId(12)}`;
        const ids = new Set(selection());
        return (
          mutateProject((draft) => {
            for (const item of allItems(draft)) if (ids.has(String(item.id))) item.meta = { ...metaOf(item), group_id: group };
            return draft;
          }) !== null
        );
      },
      canUngroupSelectedItems() {
        const body = currentBody();
        if (!body) return false;
        const groups = groupIdsOfSelection(body);
        return [...groups].some((g) => allItems(body).filter((i) => metaOf(i).group_id === g).length > 1);
      },
      ungroupSelectedItems() {
        if (!get().canUngroupSelectedItems()) return false;
        const groups = groupIdsOfSelection(currentBody()!);
        return (
          mutateProject((draft) => {
            for (const item of allItems(draft)) {
              if (groups.has(metaOf(item).group_id)) {
                const meta = { ...metaOf(item) };
                delete meta.group_id;
                item.meta = meta;
              }
            }
            return draft;
          }) !== null
        );
      },
      canSelectLinkedClips: () => primaryLinkSet().length > 1,
      selectLinkedClips() {
        const ids = primaryLinkSet();
        if (ids.length <= 1) return false;
        set({ selectedClipIds: ids, selectedTransitionId: null });
        return true;
      },
      canLinkSelectedClips() {
        const body = currentBody();
        if (!body) return { ok: false, reason: "requires_video_audio_pair" };
        const { ok, reason } = linkCheck(body);
        return ok ? { ok } : { ok, reason };
      },
      linkSelectedClips() {
        const body = currentBody();
        if (!body) return { ok: false, reason: "requires_video_audio_pair" };
        const check = linkCheck(body);
        if (!check.ok) return { ok: false, reason: check.reason };
        const videoId = check.video!.clip.id;
        const audioId = check.audio!.clip.id;
        mutateProject((draft) => {
          const v = findClip(draft, videoId)!.clip;
          const a = findClip(draft, audioId)!.clip;
          v.muted = true;
          v.meta = { ...metaOf(v), linked_audio_clip_id: audioId };
          a.meta = { ...metaOf(a), source_clip_id: videoId, linked_from_video: true };
          return draft;
        });
        return { ok: true };
      },
      canUnlinkSelectedClips: () => primaryLinkSet().length > 1,
      unlinkSelectedClips() {
        const ids = primaryLinkSet();
        if (ids.length <= 1) return { ok: false, reason: "selection_not_linked" };
        const root = ids[0];
        mutateProject((draft) => {
          for (const clip of tracksOf(draft).flatMap(clipsOf)) {
            const meta = { ...metaOf(clip) };
            if (String(clip.id) === root) delete meta.linked_audio_clip_id;
            if (String(meta.source_clip_id ?? "") === root) {
              delete meta.source_clip_id;
              delete meta.linked_from_video;
            }
            clip.meta = meta;
          }
          return draft;
        });
        return { ok: true };
      },

      updateSelectedClip(patch) {
        const body = currentBody();
        if (!body) return false;
        const { clips, overlays } = usableSelection(body);
        if (!clips.length && !overlays.length) return false;
        return (
          mutateProject(
            (draft) => {
              for (const { clip, track } of clips) {
                const target = findClip(draft, clip.id, track.id)!.clip;
                let p = { ...patch };
                if (track.type === "video") p = filterPatchByCapability("video_clip", p);
                else {
                  delete p.content_fit;
                  delete p.crop;
                }
                Object.assign(target, p);
              }
              for (const o of overlays) Object.assign(findOverlay(draft, o.id)!, filterPatchByCapability(overlayMaterialKind(o), patch));
              return draft;
            },
            { recordHistory: false },
          ) !== null
        );
      },
      updateClip(clipId, trackId, patch, { recordHistory = false } = {}) {
        const body = currentBody();
        const found = body ? findClip(body, clipId, trackId) : null;
        if (!found || found.track.locked) return false;
        const p = { ...patch };
        if (found.track.type !== "video") {
          delete p.content_fit;
          delete p.crop;
        }
        return mutateProject((draft) => void Object.assign(findClip(draft, clipId, trackId)!.clip, p), { recordHistory }) !== null;
      },
      updateSelectedColor(colorPatch) {
        const body = currentBody();
        if (!body) return false;
        const { clips, overlays } = usableSelection(body, { videoOnly: true });
        const colorOverlays = overlays.filter((o) => hasCapability(overlayMaterialKind(o), "color"));
        if (!clips.length && !colorOverlays.length) return false;
        return (
          mutateProject(
            (draft) => {
              for (const { clip, track } of clips) {
                const c = findClip(draft, clip.id, track.id)!.clip;
                c.color = { ...(isObject(c.color) ? c.color : {}), ...colorPatch };
              }
              for (const o of colorOverlays) {
                const d = findOverlay(draft, o.id)!;
                d.color = { ...(isObject(d.color) ? d.color : {}), ...colorPatch };
              }
              return draft;
            },
            { recordHistory: false },
          ) !== null
        );
      },
      canApplySelectedColorToScope: (scope = "track", color = {}) => colorScopeChanges(scope, color).length > 0,
      applySelectedColorToScope(scope = "track", color = {}) {
        const changes = colorScopeChanges(scope, color);
        if (!changes.length) return false;
        const wanted = normalizeColorValue(color);
        return (
          mutateProject((draft) => {
            for (const c of changes) {
              const item = c.kind === "clip" ? findClip(draft, c.id, c.trackId)!.clip : findOverlay(draft, c.id)!;
              item.color = wanted ? { ...wanted } : null;
            }
            return draft;
          }) !== null
        );
      },
      updateSelectedTransition(type, duration = TRANSITION_MODEL.duration_default) {
        const body = currentBody();
        if (!body) return false;
        const selected = get().selectedTransitionId;
        if (selected) return mutateProject((draft) => updateTransitionById(draft, selected, { type, duration_sec: duration })) !== null;
        const refs = selectedNodeRefs(body);
        if (!refs.length) return false;
        return setOutgoingTransitions(refs, type, duration);
      },
      updateSelectedTransitionType(type) {
        const body = currentBody();
        if (!body) return false;
        const selected = get().selectedTransitionId;
        if (selected) return mutateProject((draft) => updateTransitionById(draft, selected, { type })) !== null;
        const refs = selectedNodeRefs(body);
        if (!refs.length) return false;
        return (
          mutateProject((draft) => {
            let next: Body = draft;
            for (const ref of refs) {
              for (const edge of ["in", "out"] as const) {
                const current = transitionAt(next, ref, edge);
                next = setTransition(next, ref, edge, type, current?.duration_sec ?? TRANSITION_MODEL.duration_default) ?? next;
              }
            }
            return next;
          }) !== null
        );
      },
      updateSelectedTransitionDuration(edge, seconds) {
        const body = currentBody();
        if (!body) return false;
        const selected = get().selectedTransitionId;
        if (selected) return mutateProject((draft) => updateTransitionById(draft, selected, { duration_sec: seconds }), { recordHistory: false }) !== null;
        const ref = primaryEndpoint(body);
        if (!ref) return false;
        const own = transitionAt(body, ref, edge);
        const other = transitionAt(body, ref, edge === "in" ? "out" : "in");
        const type = own?.type ?? other?.type ?? "fade";
        return mutateProject((draft) => setTransition(draft, ref, edge, type, seconds), { recordHistory: false }) !== null;
      },
      canApplySelectedTransitionToScope(scope = "track", type = "fade", duration = TRANSITION_MODEL.duration_default) {
        const body = currentBody();
        return !!body && transitionTargets(body, scope).some((ref) => differsFromWanted(body, ref, type, duration));
      },
      applySelectedTransitionToScope(scope = "track", type = "fade", duration = TRANSITION_MODEL.duration_default) {
        const body = currentBody();
        if (!body) return false;
        const refs = transitionTargets(body, scope).filter((ref) => differsFromWanted(body, ref, type, duration));
        if (!refs.length) return false;
        return setOutgoingTransitions(refs, type, duration);
      },

      upsertClipKeyframe: (clipId, trackId, playheadSec) => commitEdit((b) => upsertKeyframe(b, { kind: "clip", itemId: clipId, trackId, playheadSec })),
      removeClipKeyframe: (clipId, trackId, playheadSec) => commitEdit((b) => removeKeyframe(b, { kind: "clip", itemId: clipId, trackId, playheadSec })),
      moveClipKeyframe: (clipId, trackId, from, to, { recordHistory = true } = {}) =>
        commitEdit((b) => moveKeyframe(b, { kind: "clip", itemId: clipId, trackId, fromPlayheadSec: from, toPlayheadSec: to }), recordHistory),
      updateClipTransformAtTime: (clipId, trackId, playheadSec, patch) =>
        commitEdit((b) => updateTransformAtTime(b, { kind: "clip", itemId: clipId, trackId, playheadSec, patch }), false),
      applyClipMotionPreset: (clipId, trackId, preset) => commitEdit((b) => applyMotionPreset(b, { kind: "clip", itemId: clipId, trackId, preset })),
      upsertOverlayKeyframe: (id, playheadSec) => commitEdit((b) => upsertKeyframe(b, { kind: "overlay", itemId: id, playheadSec })),
      removeOverlayKeyframe: (id, playheadSec) => commitEdit((b) => removeKeyframe(b, { kind: "overlay", itemId: id, playheadSec })),
      moveOverlayKeyframe: (id, from, to, { recordHistory = true } = {}) =>
        commitEdit((b) => moveKeyframe(b, { kind: "overlay", itemId: id, fromPlayheadSec: from, toPlayheadSec: to }), recordHistory),
      updateOverlayTransformAtTime: (id, playheadSec, patch) => commitEdit((b) => updateTransformAtTime(b, { kind: "overlay", itemId: id, playheadSec, patch }), false),
      applyOverlayMotionPreset: (id, preset) => commitEdit((b) => applyMotionPreset(b, { kind: "overlay", itemId: id, preset })),
      upsertClipAudioKeyframe: (clipId, trackId, playheadSec) => commitEdit((b) => upsertAudioKeyframe(b, { clipId, trackId, playheadSec })),
      removeClipAudioKeyframe: (clipId, trackId, playheadSec) => commitEdit((b) => removeAudioKeyframe(b, { clipId, trackId, playheadSec })),
      moveClipAudioKeyframe: (clipId, trackId, from, to, { recordHistory = true } = {}) =>
        commitEdit((b) => moveAudioKeyframe(b, { clipId, trackId, fromPlayheadSec: from, toPlayheadSec: to }), recordHistory),
      updateClipVolumeAtTime: (clipId, trackId, playheadSec, volume) => commitEdit((b) => setVolumeAtTime(b, { clipId, trackId, playheadSec, volume }), false),
      updateOverlayTransform(id, patch) {
        const body = currentBody();
        if (!body || !findOverlay(body, id)) return false;
        return (
          mutateProject(
            (draft) => {
              const o = findOverlay(draft, id)!;
              const base = isObject(o.transform) ? o.transform : { x: 0.5, y: 0.5, scale: 1, rotation: 0 };
              o.transform = { ...base, ...patch };
              return draft;
            },
            { recordHistory: false },
          ) !== null
        );
      },
      updateOverlay(id, patch) {
        const body = currentBody();
        if (!body || !findOverlay(body, id)) return false;
        return mutateProject((draft) => void Object.assign(findOverlay(draft, id)!, patch), { recordHistory: false }) !== null;
      },
      updateOverlayText(id, patch) {
        const body = currentBody();
        const o = body ? findOverlay(body, id) : null;
        if (!o || o.type !== "text") return false;
        return (
          mutateProject(
            (draft) => {
              const d = findOverlay(draft, id)!;
              d.text = { ...(isObject(d.text) ? d.text : {}), ...patch };
              const meta = { ...metaOf(d) };
              if (patch.content !== undefined) {
                meta.name = String(patch.content ?? "");
                meta.kind = "text";
              }
              if (patch.preset_id !== undefined) meta.textStyleId = patch.preset_id;
              d.meta = meta;
              return draft;
            },
            { recordHistory: false },
          ) !== null
        );
      },
    };

    function toggle(id: string, trackId: string) {
      const s = get();
      const body = currentBody();
      const current = effectiveSelection(s);
      const selected = current.includes(id) ? current.filter((x) => x !== id) : [...current, id];
      const nowSelected = selected.includes(id);
      const primary = nowSelected ? id : (selected[selected.length - 1] ?? null);
      let track = s.selectedTrackId;
      if (primary === id) track = trackId;
      else if (primary !== null && body) track = trackOfItem(body, primary) ?? track;
      set({ selectedClipIds: selected, selectedClipId: primary, selectedTrackId: track, selectedTransitionId: null });
    }

    function selectWhere(test: (start: number, end: number) => boolean): boolean {
      const body = currentBody();
      if (!body) return false;
      const ids: string[] = [];
      let primaryTrack: string | null = null;
      for (const track of tracksOf(body)) {
        if (!trackUsable(track)) continue;
        for (const clip of clipsOf(track)) {
          if (test(clipStart(clip), clipEnd(clip))) {
            ids.push(String(clip.id));
            primaryTrack ??= track.id;
          }
        }
      }
      for (const o of overlaysOf(body)) {
        if (test(overlayStart(o), overlayEnd(o))) {
          ids.push(String(o.id));
          primaryTrack ??= "overlay";
        }
      }
      if (!ids.length) {
        set({ selectedClipId: null, selectedClipIds: [], selectedTransitionId: null });
        return false;
      }
      set({ selectedClipIds: ids, selectedClipId: ids[0], selectedTrackId: primaryTrack!, selectedTransitionId: null });
      return true;
    }

    function compactPlan(): { trackId: string; starts: Map<string, number> } | null {
      const body = currentBody();
      const s = get();
      if (!body || s.selectedTrackId === "overlay") return null;
      const track = findTrack(body, s.selectedTrackId);
      if (!track || track.locked || clipsOf(track).length < 2) return null;
      const ordered = [...clipsOf(track)].sort((a, b) => clipStart(a) - clipStart(b));
      const starts = new Map<string, number>();
      let t = 0;
      let moves = false;
      for (const clip of ordered) {
        if (Math.abs(clipStart(clip) - t) > EPS) moves = true;
        starts.set(String(clip.id), t);
        t += clipDuration(clip);
      }
      return moves ? { trackId: track.id, starts } : null;
    }

    function colorScopeChanges(scope: ScopeKind, color: Item) {
      const body = currentBody();
      if (!body) return [];
      const targets = scopeTargets(body, scope, "color");
      if (!targets) return [];
      const wanted = JSON.stringify(normalizeColorValue(color));
      const out: { kind: "clip" | "overlay"; id: string; trackId?: string }[] = [];
      for (const { clip, track } of targets.clips) if (JSON.stringify(normalizeColorValue(clip.color)) !== wanted) out.push({ kind: "clip", id: clip.id, trackId: track.id });
      for (const o of targets.overlays) if (JSON.stringify(normalizeColorValue(o.color)) !== wanted) out.push({ kind: "overlay", id: o.id });
      return out;
    }
  });
}

export type EditorStore = ReturnType<typeof createEditorStore>;

export const editorStore = createEditorStore();

export function useEditorStore<T>(selector: (s: EditorStoreState) => T): T {
  return useStore(editorStore, selector);
}

export { frameStep, OVERLAY_TRANSFORM_DEFAULTS };
