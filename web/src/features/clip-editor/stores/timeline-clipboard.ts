// Timeline edits that remove and copy: delete and ripple delete, the clipboard (copy, paste, insert
// paste, duplicate) and cutting away one side of the playhead.
import { clipsOf, deepClone, findClip, findOverlay, findTrack, newClipId, newOverlayId, overlaysOf, tracksOf } from "../lib/body-utils";
import {
  clipDuration,
  clipEnd,
  clipStart,
  overlayDuration,
  overlayEnd,
  overlayStart,
  resizeOverlay as resizeOverlayItem,
  sourceDuration,
  sourceTimeAt,
  trimClipEndTo,
} from "../lib/clip-timing";
import { reanchorKeyframes } from "../lib/keyframes";
import type { Overlay, TimelineClip, Track } from "../lib/project-body";
import { insertTrack, kindTracks, sortClips } from "../lib/track-rules";
import { type EditorContext, selectedItems, trackUsable } from "./editor-store-context";
import { collides, EPS, insertClip, timelineScope } from "./timeline-shared";
import type { TimelineActions } from "./timeline-actions";
import type { ClipboardEntry } from "./use-editor-store";

export type ClipboardActionsKeys = "deleteSelected" | "canRippleDeleteSelected" | "rippleDeleteSelected" | "copySelected" | "canPasteClipboard" | "pasteClipboard" | "insertPasteClipboard" | "duplicateSelected" | "deleteTimelineSide";

export function createClipboardActions(ctx: EditorContext, actions: TimelineActions): Pick<TimelineActions, ClipboardActionsKeys> {
  const { get, set, selection, playhead, select } = timelineScope(ctx);
  function ripplePlan() {
    const body = ctx.body();
    const ids = selection();
    if (!body || !ids.length) return null;
    const { clips, overlays } = selectedItems(body, ids);
    if (ids.length === 1) {
      if (overlays.length) return { single: true, clipIds: new Set<string>(), overlayIds: new Set([String(overlays[0].id)]) };
      if (clips.length && !clips[0].track.locked) return { single: true, clipIds: new Set([String(clips[0].clip.id)]), overlayIds: new Set<string>() };
      return null;
    }
    const clipIds = new Set(clips.filter((c) => trackUsable(c.track)).map((c) => String(c.clip.id)));
    const overlayIds = new Set(overlays.map((o) => String(o.id)));
    return clipIds.size || overlayIds.size ? { single: false, clipIds, overlayIds } : null;
  }

  return {
    deleteSelected() {
      const body = ctx.body();
      const ids = selection();
      if (!body || !ids.length) return false;
      let removeIds: string[];
      if (ids.length > 1) {
        const { clips, overlays } = selectedItems(body, ids);
        removeIds = [...overlays.map((o) => String(o.id)), ...clips.filter((c) => !c.track.locked).map((c) => String(c.clip.id))];
      } else if (findOverlay(body, ids[0])) removeIds = [ids[0]];
      else {
        const track = findTrack(body, get().selectedTrackId);
        const found = findClip(body, ids[0]);
        if (!found || track?.locked || found.track.locked) return false;
        removeIds = [ids[0]];
      }
      if (!removeIds.length) return false;
      const remove = new Set(removeIds);
      ctx.mutate((draft) => {
        draft.overlays = overlaysOf(draft).filter((o) => !remove.has(String(o.id)));
        for (const track of tracksOf(draft)) if (Array.isArray(track.clips)) track.clips = track.clips.filter((c) => !remove.has(String(c.id)));
        return draft;
      });
      set({ selectedClipId: null, selectedClipIds: [], selectedTransitionId: null });
      return true;
    },

    canRippleDeleteSelected: () => ripplePlan() !== null,
    rippleDeleteSelected() {
      const plan = ripplePlan();
      if (!plan) return false;
      ctx.mutate((draft) => {
        for (const track of tracksOf(draft)) {
          const removed = clipsOf(track).filter((c) => plan.clipIds.has(String(c.id)));
          if (!removed.length) continue;
          const kept = clipsOf(track).filter((c) => !plan.clipIds.has(String(c.id)));
          for (const c of kept) {
            const shift = removed.filter((r) => clipEnd(r) <= clipStart(c) + EPS).reduce((s, r) => s + clipDuration(r), 0);
            if (shift) c.timeline_start = Math.max(plan.single ? clipStart(removed[0]) : 0, clipStart(c) - shift);
          }
          track.clips = kept;
          sortClips(track);
        }
        const removedOverlays = overlaysOf(draft).filter((o) => plan.overlayIds.has(String(o.id)));
        if (removedOverlays.length) {
          const kept = overlaysOf(draft).filter((o) => !plan.overlayIds.has(String(o.id)));
          for (const o of kept) {
            const shift = removedOverlays.filter((r) => overlayEnd(r) <= overlayStart(o) + EPS).reduce((s, r) => s + overlayDuration(r), 0);
            if (shift) o.timeline_start = Math.max(plan.single ? overlayStart(removedOverlays[0]) : 0, overlayStart(o) - shift);
          }
          draft.overlays = kept;
        }
        return draft;
      });
      set({ selectedClipId: null, selectedClipIds: [], selectedTransitionId: null });
      return true;
    },

    copySelected() {
      const body = ctx.body();
      const ids = selection();
      if (!body || !ids.length) return false;
      if (ids.length > 1) {
        const { clips, overlays } = selectedItems(body, ids);
        const usable = clips.filter((c) => trackUsable(c.track));
        const starts = [...usable.map((c) => clipStart(c.clip)), ...overlays.map(overlayStart)];
        if (!starts.length) return false;
        const anchor = Math.min(...starts);
        set({
          clipboard: {
            type: "multi",
            anchor,
            items: [
              ...overlays.map((o) => ({ type: "overlay" as const, trackId: null, trackType: null, offset: overlayStart(o) - anchor, item: deepClone(o) })),
              ...usable.map((c) => ({ type: "clip" as const, trackId: c.track.id, trackType: c.track.type === "audio" ? "audio" : "video", offset: clipStart(c.clip) - anchor, item: deepClone(c.clip) })),
            ],
          },
        });
        return true;
      }
      const overlay = findOverlay(body, ids[0]);
      if (overlay) {
        set({ clipboard: { type: "overlay", item: deepClone(overlay) } });
        return true;
      }
      const found = findClip(body, ids[0]);
      if (!found) return false;
      set({ clipboard: { type: "clip", trackType: found.track.type === "audio" ? "audio" : "video", item: deepClone(found.clip) } });
      return true;
    },

    canPasteClipboard: () => get().clipboard !== null && ctx.body() !== null,
    pasteClipboard() {
      const clipboard = get().clipboard;
      if (!clipboard || !ctx.body()) return false;
      const p = playhead();
      const items: ClipboardEntry[] =
        clipboard.type === "multi"
          ? clipboard.items
          : clipboard.type === "overlay"
            ? [{ type: "overlay", trackId: null, trackType: null, offset: 0, item: clipboard.item }]
            : [{ type: "clip", trackId: null, trackType: clipboard.trackType, offset: 0, item: clipboard.item }];
      const pasted: string[] = [];
      let firstTrack = "";
      const done = ctx.mutate((draft) => {
        const usedTrack = new Map<string, string>();
        for (const entry of items) {
          const timeline_start = Math.max(0, p + entry.offset);
          if (entry.type === "overlay") {
            const overlay = { ...deepClone(entry.item), timeline_start, id: newOverlayId() };
            draft.overlays = [...overlaysOf(draft), overlay];
            pasted.push(overlay.id);
            firstTrack ||= "overlay";
            continue;
          }
          const copy = { ...deepClone(entry.item), timeline_start, id: newClipId() };
          const kind = entry.trackType === "audio" ? "audio" : "video";
          const qualifies = (t: Track | null): t is Track => !!t && t.type === kind && trackUsable(t);
          let track: Track | null = null;
          const candidates =
            clipboard.type === "multi"
              ? [entry.trackId && usedTrack.has(entry.trackId) ? findTrack(draft, usedTrack.get(entry.trackId)) : null, entry.trackId ? findTrack(draft, entry.trackId) : null, findTrack(draft, get().selectedTrackId)]
              : [findTrack(draft, get().selectedTrackId)];
          track = candidates.find(qualifies) ?? kindTracks(draft, kind).find(trackUsable) ?? null;
          if (!track) track = insertTrack(draft, kind);
          if (collides(track, copy.timeline_start, clipDuration(copy))) track = insertTrack(draft, kind, { afterId: track.id });
          insertClip(track, copy);
          if (entry.trackId) usedTrack.set(entry.trackId, track.id);
          pasted.push(copy.id);
          firstTrack ||= track.id;
        }
        return draft;
      });
      if (!done || !pasted.length) return false;
      select(pasted, firstTrack);
      return true;
    },

    insertPasteClipboard() {
      const clipboard = get().clipboard;
      if (!clipboard || !ctx.body()) return false;
      if (clipboard.type === "multi") return actions.pasteClipboard();
      const p = playhead();
      let id = "";
      let trackId = "overlay";
      const done = ctx.mutate((draft) => {
        if (clipboard.type === "overlay") {
          const overlay = { ...deepClone(clipboard.item), timeline_start: p, id: newOverlayId() };
          const d = overlayDuration(overlay);
          for (const o of overlaysOf(draft)) if (overlayStart(o) >= p - EPS) o.timeline_start = overlayStart(o) + d;
          draft.overlays = [...overlaysOf(draft), overlay];
          id = overlay.id;
          return draft;
        }
        const copy = { ...deepClone(clipboard.item), timeline_start: p, id: newClipId() };
        const kind = clipboard.trackType === "audio" ? "audio" : "video";
        let track = [findTrack(draft, get().selectedTrackId)].find((t): t is Track => !!t && t.type === kind && trackUsable(t)) ?? kindTracks(draft, kind).find(trackUsable) ?? insertTrack(draft, kind);
        const crossing = clipsOf(track).some((c) => clipStart(c) < p - EPS && clipEnd(c) > p + EPS);
        if (crossing) track = insertTrack(draft, kind, { afterId: track.id });
        else {
          const d = clipDuration(copy);
          for (const c of clipsOf(track)) if (clipStart(c) >= p - EPS) c.timeline_start = clipStart(c) + d;
        }
        insertClip(track, copy);
        id = copy.id;
        trackId = track.id;
        return draft;
      });
      if (!done) return false;
      select([id], trackId);
      return true;
    },

    duplicateSelected() {
      const body = ctx.body();
      const ids = selection();
      if (!body || !ids.length) return false;
      if (ids.length > 1) {
        const { clips, overlays } = selectedItems(body, ids);
        const ends = [...clips.map((c) => clipEnd(c.clip)), ...overlays.map(overlayEnd)];
        if (!ends.length || !actions.copySelected()) return false;
        const restore = playhead();
        set({ playheadSec: Math.max(...ends) + 0.05 });
        const ok = actions.pasteClipboard();
        set({ playheadSec: restore });
        return ok;
      }
      const overlay = findOverlay(body, ids[0]);
      if (overlay) {
        const copy = { ...deepClone(overlay), id: newOverlayId(), timeline_start: overlayEnd(overlay) + 0.05 };
        if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), copy] }))) return false;
        select([copy.id], "overlay");
        return true;
      }
      const found = findClip(body, ids[0]);
      if (!found || found.track.locked) return false;
      const copy = { ...deepClone(found.clip), id: newClipId(), timeline_start: clipEnd(found.clip) + 0.05 };
      if (collides(found.track, copy.timeline_start, clipDuration(copy))) return false;
      if (!ctx.mutate((draft) => void insertClip(findTrack(draft, found.track.id)!, copy))) return false;
      select([copy.id], found.track.id);
      return true;
    },

    deleteTimelineSide(side) {
      const body = ctx.body();
      const p = playhead();
      if (!body || (side === "left" && p <= 0)) return false;
      const done = ctx.mutate((draft) => {
        for (const track of tracksOf(draft)) {
          const next: TimelineClip[] = [];
          for (const c of clipsOf(track)) {
            const start = clipStart(c);
            const end = clipEnd(c);
            if (side === "right") {
              if (start >= p - EPS) continue;
              if (end > p + EPS) {
                const base = deepClone(c);
                sourceDuration(base);
                next.push(reanchorKeyframes(base, trimClipEndTo(base, p)));
              } else next.push(c);
            } else {
              if (end <= p + EPS) continue;
              if (start < p - EPS) {
                // Cut at the playhead (keyframes re-anchored to the new start), then moved to 0.
                const cut = reanchorKeyframes(c, { ...deepClone(c), trim_in: sourceTimeAt(c, p - start), timeline_start: p });
                next.push({ ...cut, timeline_start: 0 });
              } else next.push({ ...c, timeline_start: Math.max(0, start - p) });
            }
          }
          track.clips = next;
          sortClips(track);
        }
        const overlays: Overlay[] = [];
        for (const o of overlaysOf(draft)) {
          const start = overlayStart(o);
          const end = overlayEnd(o);
          if (side === "right") {
            if (start >= p - EPS) continue;
            overlays.push(end > p + EPS ? resizeOverlayItem(o, { duration: p - start }) : o);
          } else {
            if (end <= p + EPS) continue;
            if (start < p - EPS) {
              const cut = resizeOverlayItem(o, { start: p, duration: end - p });
              overlays.push({ ...cut, timeline_start: 0 });
            } else overlays.push({ ...o, timeline_start: Math.max(0, start - p) });
          }
        }
        draft.overlays = overlays;
        return draft;
      });
      if (!done) return false;
      set({ selectedClipId: null, selectedClipIds: [], selectedTransitionId: null, ...(side === "left" ? { playheadSec: 0 } : {}) });
      return true;
    },
  };
}
