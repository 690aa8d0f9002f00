// Timeline edits that move and trim: clips in time and across tracks (with their links), overlays,
// edge trims, nudges, slips and moving a whole selection.
import { clipsOf, deepClone, findClip, findOverlay, findTrack, frameStep, metaOf, overlaysOf, tracksOf } from "../lib/body-utils";
import { clamp, numberOr } from "../../../lib/numbers";
import {
  clipDuration,
  clipEnd,
  clipSpeed,
  clipStart,
  maxClipEnd,
  overlayStart,
  resizeOverlay as resizeOverlayItem,
  sourceDuration,
  speedRampPoints,
  trimClipEndTo,
  trimClipStartTo,
} from "../lib/clip-timing";
import { reanchorKeyframes } from "../lib/keyframes";
import type { TimelineClip, Track } from "../lib/project-body";
import { MIN_ITEM_LENGTH } from "../lib/project-contract";
import { linkSet } from "../lib/selection-rules";
import { counterpartTrack, insertTrack, sortClips } from "../lib/track-rules";
import { type EditorContext, selectedItems } from "./editor-store-context";
import { collides, EPS, insertClip, removeClip, timelineScope } from "./timeline-shared";
import type { TimelineActions } from "./timeline-actions";

export type MoveActionsKeys = "moveClipToTime" | "moveClipToTrack" | "moveTrackClipByDrag" | "moveOverlayToTime" | "moveOverlayToTrack" | "resizeOverlay" | "trimClipLeft" | "trimClipRight" | "nudgeSelectedBy" | "nudgeSelectedFrame" | "canSlipSelectedBy" | "slipSelectedBy" | "canSlipSelectedFrame" | "slipSelectedFrame" | "canMoveSelectionBy" | "moveSelectionBy";

export function createMoveActions(ctx: EditorContext, actions: TimelineActions): Pick<TimelineActions, MoveActionsKeys> {
  const { selection, select } = timelineScope(ctx);
  function replaceClip(clipId: string, trackId: string, next: TimelineClip, recordHistory: boolean) {
    return (
      ctx.mutate((draft) => {
        const track = findTrack(draft, trackId)!;
        track.clips = clipsOf(track).map((c) => (c.id === clipId ? next : c));
        sortClips(track);
        return draft;
      }, { recordHistory }) !== null
    );
  }

  function slipPlan(delta: number) {
    const body = ctx.body();
    const ids = selection();
    if (!body || ids.length !== 1 || !delta) return null;
    const found = findClip(body, ids[0]);
    if (!found || found.track.locked || speedRampPoints(found.clip).length) return null;
    const duration = Number(metaOf(found.clip).duration_sec);
    if (!(Number.isFinite(duration) && duration > 0.1)) return null;
    const trimIn = numberOr(found.clip.trim_in, 0);
    const out = Number.isFinite(Number(found.clip.trim_out)) && found.clip.trim_out !== null ? clamp(Number(found.clip.trim_out), trimIn + MIN_ITEM_LENGTH, duration) : duration;
    const span = out - trimIn;
    const nextIn = clamp(trimIn + delta * clipSpeed(found.clip), 0, duration - span);
    if (Math.abs(nextIn - trimIn) <= EPS) return null;
    return { clipId: ids[0], trimIn: nextIn, trimOut: nextIn + span };
  }

  function selectionMoveCheck(delta: number): { ok: boolean; reason?: string } {
    const body = ctx.body();
    const ids = selection();
    if (ids.length < 2) return { ok: false, reason: "selection_too_small" };
    if (!body) return { ok: false, reason: "selection_missing" };
    const { clips, overlays } = selectedItems(body, ids);
    if (!clips.length && !overlays.length) return { ok: false, reason: "selection_missing" };
    if (clips.some((c) => c.track.locked || c.track.hidden)) return { ok: false, reason: "selection_locked_or_hidden" };
    if (!delta) return { ok: false, reason: "zero_delta" };
    const earliest = Math.min(...clips.map((c) => clipStart(c.clip)), ...overlays.map(overlayStart));
    if (earliest + delta < -EPS) return { ok: false, reason: "before_timeline_start" };
    const selected = new Set(ids);
    for (const track of tracksOf(body)) {
      const moving = clipsOf(track).filter((c) => selected.has(String(c.id)));
      const still = { ...track, clips: clipsOf(track).filter((c) => !selected.has(String(c.id))) };
      if (moving.some((c) => collides(still, clipStart(c) + delta, clipDuration(c)))) return { ok: false, reason: "track_collision" };
    }
    return { ok: true };
  }

  return {
    moveClipToTime(clipId, trackId, time, { snap = true, recordHistory = true } = {}) {
      const body = ctx.body();
      const found = body ? findClip(body, clipId, trackId) : null;
      if (!found || found.track.locked) return false;
      const start = snap ? ctx.snap(Math.max(0, time), { withPlayhead: true }) : Math.max(0, time);
      if (collides(found.track, start, clipDuration(found.clip), new Set([clipId]))) return false;
      if (Math.abs(start - clipStart(found.clip)) <= EPS) return false;
      return (
        ctx.mutate((draft) => {
          const { clip, track } = findClip(draft, clipId, trackId)!;
          clip.timeline_start = start;
          sortClips(track);
          return draft;
        }, { recordHistory }) !== null
      );
    },

    moveClipToTrack(clipId, fromTrackId, toTrackId, time, { snap = true, recordHistory = true, createBelow = false, createAbove = false } = {}) {
      const body = ctx.body();
      if (!body) return false;
      const found = findClip(body, clipId, fromTrackId);
      const targetTrack = findTrack(body, toTrackId);
      if (!found || !targetTrack) return false;
      if (!createBelow && !createAbove && fromTrackId === toTrackId) return actions.moveClipToTime(clipId, fromTrackId, time, { snap, recordHistory });
      if (found.track.locked) return false;
      const start = snap ? ctx.snap(Math.max(0, time), { withPlayhead: true }) : Math.max(0, time);
      let finalTrack = "";
      const done = ctx.mutate((draft) => {
        let target = findTrack(draft, toTrackId)!;
        if (createBelow) target = insertTrack(draft, target.type === "audio" ? "audio" : "video", { afterId: target.id });
        else if (createAbove) target = insertTrack(draft, "video", { beforeId: target.type === "video" ? target.id : null });
        if (target.locked || collides(target, start, clipDuration(found.clip), new Set([clipId]))) return null;
        const { clip } = findClip(draft, clipId, fromTrackId)!;
        removeClip(draft, clipId);
        clip.timeline_start = start;
        insertClip(target, clip);
        finalTrack = target.id;
        return draft;
      }, { recordHistory });
      if (!done) return false;
      select(linkSet(ctx.body()!, clipId), finalTrack);
      return true;
    },

    moveTrackClipByDrag({ clipId, fromTrackId, toTrackId, newStart, selectionIds = [], createBelow = false }, { recordHistory = true } = {}) {
      const body = ctx.body();
      if (!body) return { ok: false, reason: "clip_not_found" };
      const found = findClip(body, clipId, fromTrackId);
      if (!found) return { ok: false, reason: "clip_not_found" };
      const target = findTrack(body, toTrackId);
      if (!target) return { ok: false, reason: "target_track_not_found" };
      if (found.track.type !== target.type || (target.type !== "video" && target.type !== "audio")) return { ok: false, reason: "track_type_mismatch" };
      if (found.track.locked || target.locked) return { ok: false, reason: "track_locked" };
      if (newStart < -EPS) return { ok: false, reason: "before_timeline_start" };
      const memberIds = new Set([clipId, ...linkSet(body, clipId)]);
      if (selectionIds.map(String).includes(clipId)) for (const id of selectionIds) memberIds.add(String(id));
      const members = [...memberIds].map((id) => findClip(body, id)).filter((m): m is { clip: TimelineClip; track: Track } => m !== null);
      if (members.some((m) => m.track.locked)) return { ok: false, reason: "track_locked" };
      const offset = Math.max(0, newStart) - clipStart(found.clip);
      const trackChanges = toTrackId !== fromTrackId || createBelow;
      if (!trackChanges && Math.abs(offset) <= EPS) return { ok: false, reason: "no_change" };
      let reason: string | null = null;
      let primaryTrack = toTrackId;
      const done = ctx.mutate((draft) => {
        const placements = new Map<string, string>();
        for (const m of members) placements.set(String(m.clip.id), m.track.id);
        if (trackChanges) {
          let dest = findTrack(draft, toTrackId)!;
          const partnersOfOtherKind = members.filter((m) => m.clip.id !== clipId && linkSet(body, clipId).includes(String(m.clip.id)) && m.track.type !== dest.type);
          if (createBelow) {
            dest = insertTrack(draft, dest.type === "audio" ? "audio" : "video", { afterId: dest.id });
            if (partnersOfOtherKind.length) counterpartTrack(draft, dest);
          }
          placements.set(clipId, dest.id);
          primaryTrack = dest.id;
          if (partnersOfOtherKind.length) {
            const other = counterpartTrack(draft, dest);
            for (const p of partnersOfOtherKind) placements.set(String(p.clip.id), other.id);
          }
        }
        const moved = new Map<string, TimelineClip>();
        for (const m of members) {
          const c = deepClone(m.clip);
          c.timeline_start = clipStart(m.clip) + offset;
          if (c.timeline_start < -EPS) {
            reason = "before_timeline_start";
            return null;
          }
          c.timeline_start = Math.max(0, c.timeline_start);
          moved.set(String(c.id), c);
        }
        for (const id of moved.keys()) removeClip(draft, id);
        const byTrack = new Map<string, TimelineClip[]>();
        for (const [id, c] of moved) {
          const t = placements.get(id)!;
          byTrack.set(t, [...(byTrack.get(t) ?? []), c]);
        }
        for (const [trackId, clips] of byTrack) {
          const track = findTrack(draft, trackId);
          if (!track || track.locked) {
            reason = "track_locked";
            return null;
          }
          for (const c of clips.sort((a, b) => clipStart(a) - clipStart(b))) {
            if (collides(track, clipStart(c), clipDuration(c))) {
              reason = "track_collision";
              return null;
            }
            insertClip(track, c);
          }
        }
        return draft;
      }, { recordHistory });
      if (!done) return { ok: false, reason: reason ?? "track_collision" };
      select([clipId, ...[...memberIds].filter((id) => id !== clipId)], primaryTrack);
      return { ok: true };
    },

    moveOverlayToTime(id, time, { snap = true, recordHistory = true } = {}) {
      const body = ctx.body();
      if (!body || !findOverlay(body, id)) return false;
      const start = snap ? ctx.snap(Math.max(0, time), { withPlayhead: true }) : Math.max(0, time);
      return ctx.mutate((draft) => void (findOverlay(draft, id)!.timeline_start = start), { recordHistory }) !== null;
    },

    moveOverlayToTrack(id, rowId = null) {
      const body = ctx.body();
      if (!body || !findOverlay(body, id)) return false;
      return ctx.mutate((draft) => {
        const o = findOverlay(draft, id)!;
        o.meta = { ...metaOf(o), overlay_track_id: rowId || "ot1" };
        return draft;
      }) !== null;
    },

    resizeOverlay(id, change, { recordHistory = true } = {}) {
      const body = ctx.body();
      if (!body || !findOverlay(body, id)) return false;
      return ctx.mutate((draft) => {
        draft.overlays = overlaysOf(draft).map((o) => (o.id === id ? resizeOverlayItem(o, change) : o));
        return draft;
      }, { recordHistory }) !== null;
    },

    trimClipLeft(clipId, trackId, time, { recordHistory = true } = {}) {
      const body = ctx.body();
      const found = body ? findClip(body, clipId, trackId) : null;
      if (!found || found.track.locked) return false;
      const base = deepClone(found.clip);
      sourceDuration(base);
      const trimmed = reanchorKeyframes(base, trimClipStartTo(base, time));
      if (Math.abs(clipStart(trimmed) - clipStart(base)) < EPS) return false;
      return replaceClip(clipId, trackId, trimmed, recordHistory);
    },

    trimClipRight(clipId, trackId, time, { recordHistory = true } = {}) {
      const body = ctx.body();
      const found = body ? findClip(body, clipId, trackId) : null;
      if (!found || found.track.locked) return false;
      const base = deepClone(found.clip);
      sourceDuration(base);
      const t = clamp(time, clipStart(base) + MIN_ITEM_LENGTH, maxClipEnd(base));
      const trimmed = reanchorKeyframes(base, trimClipEndTo(base, t));
      if (Math.abs(clipEnd(trimmed) - clipEnd(found.clip)) < EPS && trimmed.trim_out === found.clip.trim_out) return false;
      return replaceClip(clipId, trackId, trimmed, recordHistory);
    },

    nudgeSelectedBy(delta) {
      const body = ctx.body();
      const ids = selection();
      if (!body || !ids.length) return false;
      if (ids.length > 1) return actions.moveSelectionBy(delta).ok;
      const overlay = findOverlay(body, ids[0]);
      if (overlay) return ctx.mutate((draft) => void (findOverlay(draft, ids[0])!.timeline_start = Math.max(0, overlayStart(overlay) + delta))) !== null;
      const found = findClip(body, ids[0]);
      if (!found || found.track.locked) return false;
      const start = Math.max(0, clipStart(found.clip) + delta);
      if (Math.abs(start - clipStart(found.clip)) <= EPS || collides(found.track, start, clipDuration(found.clip), new Set([ids[0]]))) return false;
      return ctx.mutate((draft) => {
        const { clip, track } = findClip(draft, ids[0])!;
        clip.timeline_start = start;
        sortClips(track);
        return draft;
      }) !== null;
    },

    nudgeSelectedFrame(direction, wholeSecond = false) {
      const step = wholeSecond ? 1 : frameStep(ctx.body());
      return actions.nudgeSelectedBy(Math.sign(direction) * step);
    },

    canSlipSelectedBy: (delta) => slipPlan(delta) !== null,
    slipSelectedBy(delta) {
      const plan = slipPlan(delta);
      if (!plan) return false;
      return ctx.mutate((draft) => {
        const c = findClip(draft, plan.clipId)!.clip;
        c.trim_in = plan.trimIn;
        c.trim_out = plan.trimOut;
        return draft;
      }) !== null;
    },
    canSlipSelectedFrame: (direction, wholeSecond = false) => slipPlan(Math.sign(direction) * (wholeSecond ? 1 : frameStep(ctx.body()))) !== null,
    slipSelectedFrame: (direction, wholeSecond = false) => actions.slipSelectedBy(Math.sign(direction) * (wholeSecond ? 1 : frameStep(ctx.body()))),

    canMoveSelectionBy(delta) {
      const check = selectionMoveCheck(delta);
      return check.ok ? { ok: true } : { ok: false, reason: check.reason };
    },
    moveSelectionBy(delta, { recordHistory = true } = {}) {
      const check = selectionMoveCheck(delta);
      if (!check.ok) return { ok: false, reason: check.reason };
      const ids = new Set(selection());
      ctx.mutate((draft) => {
        for (const o of overlaysOf(draft)) if (ids.has(String(o.id))) o.timeline_start = Math.max(0, overlayStart(o) + delta);
        for (const track of tracksOf(draft)) {
          if (track.locked) continue;
          for (const c of clipsOf(track)) if (ids.has(String(c.id))) c.timeline_start = Math.max(0, clipStart(c) + delta);
          sortClips(track);
        }
        return draft;
      }, { recordHistory });
      return { ok: true };
    },
  };
}
