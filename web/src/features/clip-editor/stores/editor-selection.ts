// Selection actions of the editor store: single and toggled selection (with groups and links),
// selecting by position, transitions, tracks and overlay rows, groups, and linking a video clip
// with the audio clip carrying its sound.
import { type Body, clipsOf, findClip, findTrack, metaOf, overlaysOf, randomId, tracksOf } from "../lib/body-utils";
import { clipEnd, clipStart, overlayEnd, overlayStart } from "../lib/clip-timing";
import { linkSet, selectionClosure } from "../lib/selection-rules";
import { resolvedTransitions } from "../lib/transitions";
import type { TimelineClip, Track } from "../lib/project-body";
import { type EditorContext, effectiveSelection, selectedItems, trackOfItem, trackUsable } from "./editor-store-context";

const EPS = 1e-6;

export interface SelectionActions {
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
}

export function createSelectionActions(ctx: EditorContext): SelectionActions {
  const { get, set } = ctx;
  const currentBody = ctx.body;
  const mutateProject = ctx.mutate;
  const selection = () => effectiveSelection(get());
  const selectItems = (ids: string[], primary: string | null, trackId: string) =>
    set({ selectedClipIds: [...new Set(ids.map(String))], selectedClipId: primary, selectedTrackId: trackId, selectedTransitionId: null });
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

  const linkCheck = (body: Body): { ok: boolean; reason?: string; video?: { clip: TimelineClip; track: Track }; audio?: { clip: TimelineClip; track: Track } } => {
    const ids = selection();
    if (ids.length !== 2) return { ok: false, reason: "requires_video_audio_pair" };
    const { clips } = selectedItems(body, ids);
    const video = clips.find((c) => c.track.type === "video");
    const audio = clips.find((c) => c.track.type === "audio");
    if (clips.length !== 2 || !video || !audio) return { ok: false, reason: "requires_video_audio_pair" };
    if (video.track.locked || audio.track.locked) return { ok: false, reason: "track_locked" };
    const linked = (c: TimelineClip) => Boolean(metaOf(c).linked_audio_clip_id || metaOf(c).source_clip_id || metaOf(c).linked_from_video);
    if (linked(video.clip) || linked(audio.clip)) return { ok: false, reason: "already_linked" };
    return { ok: true, video, audio };
  };


  return {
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
}
