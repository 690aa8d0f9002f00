// Timeline edits at the playhead: splitting the selection or every track, and trimming the selection
// to the playhead.
import { clipsOf, deepClone, findClip, metaOf, overlaysOf, tracksOf } from "../lib/body-utils";
import { clamp } from "../../../lib/numbers";
import {
  canSplitClipAt,
  clipDuration,
  clipEnd,
  clipStart,
  latestTrimStart,
  maxClipEnd,
  overlayDuration,
  overlayEnd,
  overlayMaxEnd,
  overlayStart,
  resizeOverlay as resizeOverlayItem,
  sourceDuration,
  sourceTimeAt,
  splitClipAt,
  splitOverlayAt,
  trimClipEndTo,
} from "../lib/clip-timing";
import { reanchorKeyframes } from "../lib/keyframes";
import { isVideoSourceClip } from "../lib/media-clips";
import type { Overlay, TimelineClip, Track } from "../lib/project-body";
import { EDIT_MARGIN, MIN_ITEM_LENGTH } from "../lib/project-contract";
import { linkSet } from "../lib/selection-rules";
import { sortClips } from "../lib/track-rules";
import { remapTransitionSources } from "../lib/transitions";
import { type EditorContext, selectedItems, trackUsable } from "./editor-store-context";
import { EPS, timelineScope } from "./timeline-shared";
import type { TimelineActions } from "./timeline-actions";

export type SplitActionsKeys = "splitAtPlayhead" | "canSplitAllAtPlayhead" | "splitAllAtPlayhead" | "canTrimSelectedStartToPlayhead" | "canTrimSelectedEndToPlayhead" | "trimSelectedStartToPlayhead" | "trimSelectedEndToPlayhead";

export function createSplitActions(ctx: EditorContext): Pick<TimelineActions, SplitActionsKeys> {
  const { selection, playhead, select } = timelineScope(ctx);
  function inside(local: number, duration: number) {
    return local > EDIT_MARGIN && local < duration - EDIT_MARGIN;
  }

  function splitAllTargets() {
    const body = ctx.body();
    if (!body) return null;
    const p = playhead();
    const clips = new Set<string>();
    for (const track of tracksOf(body)) if (trackUsable(track)) for (const c of clipsOf(track)) if (canSplitClipAt(c, p)) clips.add(String(c.id));
    const overlays = new Set(overlaysOf(body).filter((o) => inside(p - overlayStart(o), overlayDuration(o))).map((o) => String(o.id)));
    return clips.size || overlays.size ? { clips, overlays } : null;
  }

  function splitItems(clipIds: Set<string>, overlayIds: Set<string>): boolean {
    if (!clipIds.size && !overlayIds.size) return false;
    const p = playhead();
    const rights: string[] = [];
    let firstTrack = "";
    const done = ctx.mutate((draft) => {
      const splitMap: Record<string, string> = {};
      for (const track of tracksOf(draft)) {
        const next: TimelineClip[] = [];
        for (const c of clipsOf(track)) {
          if (!clipIds.has(String(c.id))) {
            next.push(c);
            continue;
          }
          const { left, right } = splitClipAt(c, p - clipStart(c));
          next.push(left, right);
          splitMap[String(c.id)] = right.id;
          rights.push(right.id);
          firstTrack ||= track.id;
        }
        track.clips = next;
        sortClips(track);
      }
      const overlays: Overlay[] = [];
      for (const o of overlaysOf(draft)) {
        const parts = overlayIds.has(String(o.id)) ? splitOverlayAt(o, p - overlayStart(o)) : null;
        if (!parts) {
          overlays.push(o);
          continue;
        }
        overlays.push(parts.left, parts.right);
        splitMap[String(o.id)] = parts.right.id;
        rights.push(parts.right.id);
        firstTrack ||= "overlay";
      }
      draft.overlays = overlays;
      // Right parts of a split pair carry copied link fields: relink them to each other.
      for (const c of tracksOf(draft).flatMap(clipsOf)) {
        if (!rights.includes(c.id)) continue;
        const meta = { ...metaOf(c) };
        if (meta.linked_audio_clip_id) {
          const partner = splitMap[String(meta.linked_audio_clip_id)];
          if (partner) meta.linked_audio_clip_id = partner;
          else delete meta.linked_audio_clip_id;
        }
        if (meta.source_clip_id) {
          const partner = splitMap[String(meta.source_clip_id)];
          if (partner) meta.source_clip_id = partner;
          else {
            delete meta.source_clip_id;
            delete meta.linked_from_video;
          }
        }
        c.meta = meta;
      }
      return remapTransitionSources(draft, splitMap);
    });
    if (!done) return false;
    select(rights, firstTrack);
    return true;
  }

  function trimTargets(edge: "start" | "end"): { kind: "clip" | "overlay"; id: string; trackId?: string }[] {
    const body = ctx.body();
    if (!body) return [];
    const p = playhead();
    const { clips, overlays } = selectedItems(body, selection());
    const out: { kind: "clip" | "overlay"; id: string; trackId?: string }[] = [];
    for (const { clip, track } of clips) {
      if (track.locked) continue;
      if (!(track.type === "audio" || (track.type === "video" && isVideoSourceClip(clip)))) continue;
      if (!(p > clipStart(clip) + EDIT_MARGIN && p < clipEnd(clip) - EDIT_MARGIN)) continue;
      const probe = deepClone(clip);
      if (edge === "start" ? p > latestTrimStart(probe) + EPS : p > maxClipEnd(probe) + EPS) continue;
      out.push({ kind: "clip", id: String(clip.id), trackId: track.id });
    }
    for (const o of overlays) {
      if (!(p > overlayStart(o) + EDIT_MARGIN && p < overlayEnd(o) - EDIT_MARGIN)) continue;
      if (edge === "end" && p > overlayMaxEnd(o) + EPS) continue;
      out.push({ kind: "overlay", id: String(o.id) });
    }
    return out;
  }

  return {
    splitAtPlayhead() {
      const body = ctx.body();
      if (!body) return false;
      const p = playhead();
      const { clips, overlays } = selectedItems(body, selection());
      const splittable = (c: { clip: TimelineClip; track: Track }) => trackUsable(c.track) && inside(p - clipStart(c.clip), clipDuration(c.clip));
      const clipIds = new Set<string>();
      const refused = new Set<string>();
      for (const c of clips) {
        const set = linkSet(body, String(c.clip.id));
        if (set.length > 1) {
          const members = set.map((id) => findClip(body, id)!).filter(Boolean);
          if (members.every(splittable)) members.forEach((m) => clipIds.add(String(m.clip.id)));
          else members.forEach((m) => refused.add(String(m.clip.id)));
        } else if (splittable(c)) clipIds.add(String(c.clip.id));
      }
      for (const id of refused) clipIds.delete(id);
      const overlayIds = overlays.filter((o) => inside(p - overlayStart(o), overlayDuration(o))).map((o) => String(o.id));
      return splitItems(clipIds, new Set(overlayIds));
    },

    canSplitAllAtPlayhead: () => splitAllTargets() !== null,
    splitAllAtPlayhead() {
      const targets = splitAllTargets();
      return targets ? splitItems(targets.clips, targets.overlays) : false;
    },

    canTrimSelectedStartToPlayhead: () => trimTargets("start").length > 0,
    canTrimSelectedEndToPlayhead: () => trimTargets("end").length > 0,
    trimSelectedStartToPlayhead() {
      const targets = trimTargets("start");
      if (!targets.length) return false;
      const p = playhead();
      return ctx.mutate((draft) => {
        for (const t of targets) {
          if (t.kind === "overlay") {
            draft.overlays = overlaysOf(draft).map((o) => (o.id === t.id ? resizeOverlayItem(o, { start: p, duration: overlayEnd(o) - p }) : o));
            continue;
          }
          const { clip, track } = findClip(draft, t.id, t.trackId)!;
          const base = deepClone(clip);
          const newStart = clamp(p, clipStart(base), latestTrimStart(base));
          const changed = { ...deepClone(base), timeline_start: newStart, trim_in: sourceTimeAt(base, newStart - clipStart(base)) };
          track.clips = clipsOf(track).map((c) => (c.id === t.id ? reanchorKeyframes(base, changed) : c));
          sortClips(track);
        }
        return draft;
      }) !== null;
    },
    trimSelectedEndToPlayhead() {
      const targets = trimTargets("end");
      if (!targets.length) return false;
      const p = playhead();
      return ctx.mutate((draft) => {
        for (const t of targets) {
          if (t.kind === "overlay") {
            draft.overlays = overlaysOf(draft).map((o) => (o.id === t.id ? resizeOverlayItem(o, { duration: p - overlayStart(o) }) : o));
            continue;
          }
          const { clip, track } = findClip(draft, t.id, t.trackId)!;
          const base = deepClone(clip);
          sourceDuration(base);
          const time = clamp(p, clipStart(base) + MIN_ITEM_LENGTH, maxClipEnd(base));
          track.clips = clipsOf(track).map((c) => (c.id === t.id ? reanchorKeyframes(base, trimClipEndTo(base, time)) : c));
        }
        return draft;
      }) !== null;
    },
  };
}
