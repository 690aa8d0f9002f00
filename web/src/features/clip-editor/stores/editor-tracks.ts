// Track actions of the editor store: adding, removing and ordering tracks and overlay rows, their
// names and switches, and closing the gaps of a track.
import { type Body, clipsOf, findTrack, overlayRowId, overlayRows, overlaysOf, randomId, tracksOf } from "../lib/body-utils";
import { clipDuration, clipStart } from "../lib/clip-timing";
import { orderAndLabelTracks } from "../lib/project-schema";
import { cleanTrackName, insertTrack } from "../lib/track-rules";
import type { Track } from "../lib/project-body";
import { type EditorContext } from "./editor-store-context";

const EPS = 1e-6;

export interface TrackActions {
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
  updateTrack(id: string, patch: Partial<Track>, options?: { recordHistory?: boolean }): boolean;
  renameTrack(id: string, name: unknown): boolean;
  toggleTrackLocked(id: string): boolean;
  toggleTrackHidden(id: string): boolean;
  toggleTrackMuted(id: string): boolean;
  toggleTrackSolo(id: string): boolean;
  canCompactSelectedTrackGaps(): boolean;
  compactSelectedTrackGaps(): boolean;
}

export function createTrackActions(ctx: EditorContext): TrackActions {
  const { get, set } = ctx;
  const currentBody = ctx.body;
  const mutateProject = ctx.mutate;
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


  return {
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
          track.clips?.sort((a, b) => a.timeline_start - b.timeline_start);
          return draft;
        }) !== null
      );
    },
  };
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
}
