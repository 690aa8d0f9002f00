// Timeline edits of the editor store: adding media, overlays, text and subtitles, replacing a
// source, moving, nudging and slipping, deleting, the clipboard, splitting and trimming.
import { type Body, clipsOf, deepClone, findClip, findOverlay, findTrack, frameStep, isObject, type Item, metaOf, newClipId, newOverlayId, overlaysOf, tracksOf } from "../lib/body-utils";
import { clamp, numberOr } from "../../../lib/numbers";
import {
  canSplitClipAt,
  clipDuration,
  clipEnd,
  clipSpeed,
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
  speedRampPoints,
  splitClipAt,
  splitOverlayAt,
  trimClipEndTo,
  trimClipStartTo,
} from "../lib/clip-timing";
import { reanchorKeyframes } from "../lib/keyframes";
import { clipFromMedia, isVideoSourceClip, linkedAudioClipFor, type MediaItem, mediaHasSound, overlayFromAsset, textOverlay, type TextOverlayOptions } from "../lib/media-clips";
import { EDIT_MARGIN, MIN_ITEM_LENGTH, VIDEO_TRANSFORM_DEFAULTS } from "../lib/project-contract";
import { linkSet } from "../lib/selection-rules";
import { parseSubtitleCues } from "../lib/subtitles";
import { counterpartTrack, insertTrack, kindTracks, sortClips } from "../lib/track-rules";
import { remapTransitionSources } from "../lib/transitions";
import { type EditorContext, effectiveSelection, selectedItems, trackUsable } from "./editor-store-context";

const EPS = 1e-6;

export interface SubtitleOptions {
  y?: number;
  fontFamily?: string;
  fontFile?: string | null;
  fontSize?: number;
  presetId?: string;
}

export interface TimelineActions {
  addMediaToTrack(media: MediaItem, trackId?: string, time?: number | null): boolean;
  addFromMediaBin(media: MediaItem): boolean;
  addMediaAtTime(media: MediaItem, trackId: string | null, time: number | null, options?: { createAbove?: boolean; createNewTrack?: boolean; audioOnly?: boolean }): boolean;
  addOverlayFromAsset(asset: MediaItem, options?: { x?: number; y?: number; atTime?: number | null; overlayTrackId?: string | null }): string | null;
  addTextOverlay(options?: TextOverlayOptions & { atTime?: number | null; overlayTrackId?: string | null }): string | null;
  addSubtitleOverlays(fileText: string, options?: SubtitleOptions): number;
  applyTextPatchToSubtitles(patch: Item): number;
  replaceSelectedClipSource(media: MediaItem): boolean;
  migrateAlphaMovOverlaysToVideoTracks(assets: Item[]): number;
  backfillClipSourceDuration(clipId: string, seconds: number): boolean;

  moveClipToTime(clipId: string, trackId: string, time: number, options?: { snap?: boolean; recordHistory?: boolean }): boolean;
  moveClipToTrack(clipId: string, fromTrackId: string, toTrackId: string, time: number, options?: { snap?: boolean; recordHistory?: boolean; createBelow?: boolean; createAbove?: boolean }): boolean;
  moveTrackClipByDrag(
    args: { clipId: string; fromTrackId: string; toTrackId: string; newStart: number; selectionIds?: string[]; createBelow?: boolean },
    options?: { recordHistory?: boolean },
  ): { ok: boolean; reason?: string };
  moveOverlayToTime(id: string, time: number, options?: { snap?: boolean; recordHistory?: boolean }): boolean;
  moveOverlayToTrack(id: string, rowId?: string | null): boolean;
  resizeOverlay(id: string, change: { start?: number | null; duration?: number | null }, options?: { recordHistory?: boolean }): boolean;
  trimClipLeft(clipId: string, trackId: string, time: number, options?: { recordHistory?: boolean }): boolean;
  trimClipRight(clipId: string, trackId: string, time: number, options?: { recordHistory?: boolean }): boolean;
  nudgeSelectedBy(delta: number): boolean;
  nudgeSelectedFrame(direction: number, wholeSecond?: boolean): boolean;
  canSlipSelectedBy(delta: number): boolean;
  slipSelectedBy(delta: number): boolean;
  canSlipSelectedFrame(direction: number, wholeSecond?: boolean): boolean;
  slipSelectedFrame(direction: number, wholeSecond?: boolean): boolean;
  canMoveSelectionBy(delta: number): { ok: boolean; reason?: string };
  moveSelectionBy(delta: number, options?: { recordHistory?: boolean }): { ok: boolean; reason?: string };

  deleteSelected(): boolean;
  canRippleDeleteSelected(): boolean;
  rippleDeleteSelected(): boolean;
  copySelected(): boolean;
  canPasteClipboard(): boolean;
  pasteClipboard(): boolean;
  insertPasteClipboard(): boolean;
  duplicateSelected(): boolean;
  deleteTimelineSide(side: "left" | "right"): boolean;

  splitAtPlayhead(): boolean;
  canSplitAllAtPlayhead(): boolean;
  splitAllAtPlayhead(): boolean;
  canTrimSelectedStartToPlayhead(): boolean;
  canTrimSelectedEndToPlayhead(): boolean;
  trimSelectedStartToPlayhead(): boolean;
  trimSelectedEndToPlayhead(): boolean;
}

// Whether a clip of length `length` at `start` overlaps another clip of the track.
export function collides(track: Item, start: number, length: number, except: Set<string> = new Set()): boolean {
  return clipsOf(track).some((c) => !except.has(String(c.id)) && start < clipEnd(c) - EPS && clipStart(c) < start + length - EPS);
}

const trackEnd = (track: Item) => clipsOf(track).reduce((m, c) => Math.max(m, clipEnd(c)), 0);

function insertClip(track: Item, clip: Item) {
  if (!Array.isArray(track.clips)) track.clips = [];
  track.clips.push(clip);
  sortClips(track);
}

function removeClip(body: Body, id: string) {
  for (const track of tracksOf(body)) if (Array.isArray(track.clips)) track.clips = track.clips.filter((c: Item) => String(c.id) !== id);
}

function outputSize(body: Body) {
  const w = Number(body?.output?.width);
  const h = Number(body?.output?.height);
  return { width: Number.isFinite(w) && w > 0 ? w : 1920, height: Number.isFinite(h) && h > 0 ? h : 1080 };
}

export function createTimelineActions(ctx: EditorContext): TimelineActions {
  const { get, set } = ctx;
  const selection = () => effectiveSelection(get());
  const playhead = () => get().playheadSec;

  const select = (ids: string[], trackId: string) =>
    set({ selectedClipIds: [...new Set(ids)], selectedClipId: ids[0] ?? null, selectedTrackId: trackId, selectedTransitionId: null });

  // Places a clip's sound on an audio track next to its video clip; returns the audio clip id.
  function placeLinkedAudio(draft: Body, video: Item, videoTrack: Item, preferred: Item | null): string | null {
    const audio = linkedAudioClipFor(video);
    if (!audio) return null;
    const length = clipDuration(audio);
    const start = clipStart(audio);
    let target: Item | null = preferred;
    if (!target) {
      const counterpart = counterpartTrack(draft, videoTrack);
      if (trackUsable(counterpart) && !collides(counterpart, start, length)) target = counterpart;
    }
    if (!target) target = kindTracks(draft, "audio").find((t) => trackUsable(t) && !collides(t, start, length)) ?? null;
    if (!target) target = insertTrack(draft, "audio");
    if (target.locked || collides(target, start, length)) return null;
    insertClip(target, audio);
    video.muted = true;
    video.meta = { ...metaOf(video), linked_audio_clip_id: audio.id };
    return audio.id;
  }

  const actions: TimelineActions = {
    addMediaToTrack(media, trackId = "v1", time = null) {
      const body = ctx.body();
      if (!body) return false;
      const track = findTrack(body, trackId);
      const at = time ?? (track ? trackEnd(track) : 0);
      return actions.addMediaAtTime(media, trackId, at);
    },

    addFromMediaBin(media) {
      const body = ctx.body();
      if (!body) return false;
      const firstUsable = (type: string) => kindTracks(body, type).find(trackUsable);
      if (media.mediaKind === "recorded") {
        const v = firstUsable("video");
        return v ? actions.addMediaAtTime(media, v.id, trackEnd(v)) : false;
      }
      if (media.kind === "audio") {
        const a = firstUsable("audio");
        return a ? actions.addMediaAtTime(media, a.id, playhead()) : false;
      }
      if (media.kind === "video" && !(media.is_looping_animation === true)) {
        const v = firstUsable("video");
        return v ? actions.addMediaAtTime(media, v.id, trackEnd(v)) : false;
      }
      return actions.addOverlayFromAsset(media, { atTime: playhead() }) !== null;
    },

    addMediaAtTime(media, trackId, time, { createAbove = false, createNewTrack = false, audioOnly = false } = {}) {
      if (media.mediaKind === "asset" && media.kind !== "video" && media.kind !== "audio") {
        return actions.addOverlayFromAsset(media, { atTime: time ?? playhead(), overlayTrackId: trackId && trackId.startsWith("ot") ? trackId : null }) !== null;
      }
      if (media.mediaKind === "recorded" && (media.id === null || media.id === undefined || media.id === "")) return false;
      const body = ctx.body();
      if (!body) return false;
      const sound = mediaHasSound(media);
      if (audioOnly && !sound) return false;
      const start = ctx.snap(Math.max(0, numberOr(time, playhead())));
      let selectedIds: string[] = [];
      let selectedTrack = "";
      const done = ctx.mutate((draft) => {
        let clip = clipFromMedia(media, start);
        const audioPlacement = audioOnly || (media.mediaKind === "asset" && media.kind === "audio");
        if (audioOnly) {
          const audio = linkedAudioClipFor(clip);
          if (!audio) return null;
          const meta = { ...audio.meta };
          delete meta.source_clip_id;
          delete meta.linked_from_video;
          clip = { ...audio, meta };
        }
        const kind = audioPlacement ? "audio" : "video";
        let target = trackId ? findTrack(draft, trackId) : null;
        if (!trackId) target = kindTracks(draft, kind)[0] ?? findTrack(draft, kind === "audio" ? "a1" : "v1");
        let soundTrack: Item | null = null;
        const withSound = !audioPlacement && sound;
        const makeNew = (after: Item | null, above: boolean) => {
          if (kind === "audio") return { main: insertTrack(draft, "audio", { afterId: after?.id ?? null }), sound: null };
          const main = insertTrack(draft, "video", above && after ? { beforeId: after.id } : { afterId: after?.id ?? null });
          if (!withSound) return { main, sound: null };
          const index = kindTracks(draft, "video").findIndex((t) => t.id === main.id);
          const audios = kindTracks(draft, "audio");
          const snd = insertTrack(draft, "audio", index > 0 && audios[index - 1] ? { afterId: audios[index - 1].id } : index === 0 && audios[0] ? { beforeId: audios[0].id } : {});
          return { main, sound: snd };
        };
        if (createNewTrack && target && target.type === kind) {
          const made = makeNew(target, createAbove);
          target = made.main;
          soundTrack = made.sound;
        }
        if (!target || target.type !== kind || target.locked) return null;
        const length = clipDuration(clip);
        if (collides(target, clip.timeline_start, length)) {
          if (createNewTrack) {
            const made = makeNew(target, false);
            target = made.main;
            soundTrack = made.sound;
          } else clip.timeline_start = trackEnd(target);
        }
        insertClip(target, clip);
        selectedIds = [clip.id];
        selectedTrack = target.id;
        if (withSound) {
          const audioId = placeLinkedAudio(draft, clip, target, soundTrack);
          if (audioId) selectedIds.push(audioId);
        }
        return draft;
      });
      if (!done) return false;
      select(selectedIds, selectedTrack);
      return true;
    },

    addOverlayFromAsset(asset, { x = 0.5, y = 0.5, atTime = null, overlayTrackId = null } = {}) {
      const body = ctx.body();
      if (!body || !(asset.file_path || asset.path)) return null;
      const start = ctx.snap(Math.max(0, numberOr(atTime, playhead())));
      const { width, height } = outputSize(body);
      const overlay = overlayFromAsset(asset, { x, y, start, rowId: overlayTrackId || get().selectedOverlayTrackId || "ot1", outputWidth: width, outputHeight: height });
      if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), overlay] }))) return null;
      select([overlay.id], "overlay");
      return overlay.id;
    },

    addTextOverlay({ text = "CLUTCH", presetId = "clutch", atTime = null, overlayTrackId = null, ...rest } = {}) {
      const body = ctx.body();
      if (!body) return null;
      const start = ctx.snap(Math.max(0, numberOr(atTime, playhead())));
      const overlay = textOverlay(start, overlayTrackId || get().selectedOverlayTrackId || "ot1", { text, presetId, ...rest });
      if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), overlay] }))) return null;
      select([overlay.id], "overlay");
      return overlay.id;
    },

    addSubtitleOverlays(fileText, options = {}) {
      const cues = parseSubtitleCues(String(fileText ?? ""));
      if (!cues.length || !ctx.body()) return 0;
      const presetId = options.presetId ?? "plain";
      const overlays = cues.map((cue) => ({
        id: newOverlayId(),
        type: "text",
        timeline_start: cue.start,
        duration: Math.max(MIN_ITEM_LENGTH, cue.end - cue.start),
        transform: { x: 0.5, y: options.y ?? 0.82, scale: 1, rotation: 0, width: 0.74, height: 0.16, opacity: 1 },
        text: { content: cue.text, font_family: options.fontFamily ?? "微软雅黑", font_file: options.fontFile ?? null, font_size: clamp(numberOr(options.fontSize, 42), 12, 1000), align: "center", preset_id: presetId },
        meta: { name: cue.text, kind: "text", textStyleId: presetId, subtitle: true, subtitle_index: cue.index, overlay_track_id: "ot1" },
      }));
      if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), ...overlays] }))) return 0;
      select([overlays[0].id], "overlay");
      return overlays.length;
    },

    applyTextPatchToSubtitles(patch) {
      const body = ctx.body();
      if (!body || !isObject(patch) || !Object.keys(patch).length) return 0;
      const ids = overlaysOf(body).filter((o) => metaOf(o).subtitle === true).map((o) => o.id);
      if (!ids.length) return 0;
      ctx.mutate((draft) => {
        for (const o of overlaysOf(draft)) {
          if (!ids.includes(o.id)) continue;
          o.text = { ...(isObject(o.text) ? o.text : {}), ...patch };
          if (patch.preset_id !== undefined) o.meta = { ...metaOf(o), textStyleId: patch.preset_id };
        }
        return draft;
      });
      return ids.length;
    },

    replaceSelectedClipSource(media) {
      const body = ctx.body();
      const s = get();
      if (!body || !s.selectedClipId) return false;
      const found = findClip(body, s.selectedClipId, s.selectedTrackId);
      if (!found || found.track.locked) return false;
      const isAudioMedia = media.mediaKind === "asset" && media.kind === "audio";
      if (found.track.type === "audio" ? !isAudioMedia : isAudioMedia) return false;
      if (media.mediaKind === "asset" && media.kind !== "video" && media.kind !== "audio") return false;
      let ids: string[] = [];
      const done = ctx.mutate((draft) => {
        const { clip, track } = findClip(draft, s.selectedClipId!, s.selectedTrackId)!;
        const fresh = clipFromMedia(media, clipStart(clip));
        const oldSpan = Math.max(MIN_ITEM_LENGTH, sourceTimeAt(clip, clipDuration(clip)) - numberOr(clip.trim_in, 0));
        const oldLinked = metaOf(clip).linked_audio_clip_id;
        clip.source_type = fresh.source_type;
        clip.source_id = fresh.source_id;
        clip.file_path = fresh.file_path;
        clip.meta = fresh.meta;
        clip.trim_in = 0;
        clip.trim_out = Math.min(oldSpan, Number(fresh.trim_out));
        clip.speed_keyframes = [];
        ids = [clip.id];
        if (track.type === "video") {
          clip.muted = true;
          if (oldLinked) removeClip(draft, String(oldLinked));
          if (mediaHasSound(media)) {
            const audioId = placeLinkedAudio(draft, clip, track, null);
            if (audioId) ids.push(audioId);
          }
        }
        return draft;
      });
      if (!done) return false;
      select(ids, s.selectedTrackId);
      return true;
    },

    migrateAlphaMovOverlaysToVideoTracks(assets) {
      const body = ctx.body();
      if (!body) return 0;
      const alpha = (Array.isArray(assets) ? assets : []).filter(
        (a) => isObject(a) && a.kind === "video" && a.has_alpha === true && /\.mov$/i.test(String(a.name ?? "")) || (isObject(a) && a.kind === "video" && a.has_alpha === true && /\.mov$/i.test(String(a.file_path ?? a.path ?? ""))),
      );
      if (!alpha.length) return 0;
      const byId = new Map(alpha.map((a) => [String(a.id), a]));
      const byPath = new Map(alpha.map((a) => [String(a.file_path ?? a.path ?? ""), a]));
      const moving = overlaysOf(body).filter((o) => byId.has(String(metaOf(o).asset_id)) || byPath.has(String(o.asset_path ?? "")));
      if (!moving.length) return 0;
      ctx.mutate(
        (draft) => {
          let track = tracksOf(draft).find((t) => t.type === "video" && t.name === "透明视频轨");
          if (!track) {
            const first = kindTracks(draft, "video")[0];
            track = insertTrack(draft, "video", first ? { beforeId: first.id } : {});
            track.name = "透明视频轨";
          }
          const remap = new Map<string, { track_id: string; id: string }>();
          for (const o of moving) {
            const asset = byId.get(String(metaOf(o).asset_id)) ?? byPath.get(String(o.asset_path ?? ""))!;
            const media: MediaItem = { ...(asset as Item), mediaKind: "asset", id: asset.id } as MediaItem;
            const clip = clipFromMedia(media, overlayStart(o));
            const trimIn = Math.max(0, numberOr(o.trim_in, 0));
            const length = Math.max(MIN_ITEM_LENGTH, numberOr(o.duration, numberOr(asset.duration_sec, 3)));
            Object.assign(clip, {
              trim_in: trimIn,
              trim_out: trimIn + length,
              transform: isObject(o.transform) ? o.transform : { ...VIDEO_TRANSFORM_DEFAULTS },
              keyframes: Array.isArray(o.keyframes) ? o.keyframes : [],
              flip_horizontal: !!o.flip_horizontal,
              flip_vertical: !!o.flip_vertical,
            });
            track.clips.push(clip);
            remap.set(String(o.id), { track_id: track.id, id: clip.id });
          }
          sortClips(track);
          draft.overlays = overlaysOf(draft).filter((o) => !remap.has(String(o.id)));
          draft.transitions = (Array.isArray(draft.transitions) ? draft.transitions : []).map((e: Item) => {
            const fix = (ref: Item | null) => (isObject(ref) && ref.kind === "overlay" && remap.has(String(ref.id)) ? { kind: "clip", ...remap.get(String(ref.id))! } : ref);
            return isObject(e) ? { ...e, from: fix(e.from), to: fix(e.to) } : e;
          });
          return draft;
        },
        { recordHistory: false },
      );
      return moving.length;
    },

    backfillClipSourceDuration(clipId, seconds) {
      const body = ctx.body();
      if (!body || !(seconds > 0.05)) return false;
      const found = findClip(body, clipId);
      if (!found) return false;
      const key = (c: Item) => (c.source_type === "recorded_clip" ? `r:${c.source_id}` : `f:${metaOf(c).asset_id ?? c.file_path}`);
      const wanted = key(found.clip);
      const needs = (c: Item) => {
        const d = Number(metaOf(c).duration_sec);
        const out = Number(c.trim_out);
        return !(Number.isFinite(d) && Math.abs(d - seconds) <= 0.05) || (Number.isFinite(out) && out > seconds + 0.001) || numberOr(c.trim_in, 0) >= seconds - 0.001;
      };
      const targets = tracksOf(body).flatMap(clipsOf).filter((c) => key(c) === wanted && needs(c));
      if (!targets.length) return false;
      const ids = new Set(targets.map((c) => String(c.id)));
      ctx.mutate(
        (draft) => {
          for (const c of tracksOf(draft).flatMap(clipsOf)) {
            if (!ids.has(String(c.id))) continue;
            const oldDuration = Number(metaOf(c).duration_sec);
            const oldOut = Number(c.trim_out);
            c.meta = { ...metaOf(c), duration_sec: seconds };
            c.trim_in = clamp(numberOr(c.trim_in, 0), 0, seconds - MIN_ITEM_LENGTH);
            if (Number.isFinite(oldDuration) && Number.isFinite(oldOut) && Math.abs(oldOut - oldDuration) <= 0.05 && seconds > oldDuration + 0.05) c.trim_out = seconds;
            else if (!Number.isFinite(oldOut) || c.trim_out === null || oldOut > seconds || oldOut <= c.trim_in) c.trim_out = Math.max(c.trim_in + MIN_ITEM_LENGTH, seconds);
          }
          return draft;
        },
        { recordHistory: false },
      );
      return true;
    },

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
      const members = [...memberIds].map((id) => findClip(body, id)).filter((m): m is { clip: Item; track: Item } => m !== null);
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
            dest = insertTrack(draft, dest.type, { afterId: dest.id });
            if (partnersOfOtherKind.length) counterpartTrack(draft, dest);
          }
          placements.set(clipId, dest.id);
          primaryTrack = dest.id;
          if (partnersOfOtherKind.length) {
            const other = counterpartTrack(draft, dest);
            for (const p of partnersOfOtherKind) placements.set(String(p.clip.id), other.id);
          }
        }
        const moved = new Map<string, Item>();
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
        const byTrack = new Map<string, Item[]>();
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
        for (const track of tracksOf(draft)) if (Array.isArray(track.clips)) track.clips = track.clips.filter((c: Item) => !remove.has(String(c.id)));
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
      const items =
        clipboard.type === "multi"
          ? clipboard.items
          : clipboard.type === "overlay"
            ? [{ type: "overlay" as const, trackId: null, trackType: null, offset: 0, item: clipboard.item }]
            : [{ type: "clip" as const, trackId: null, trackType: clipboard.trackType, offset: 0, item: clipboard.item }];
      const pasted: string[] = [];
      let firstTrack = "";
      const done = ctx.mutate((draft) => {
        const usedTrack = new Map<string, string>();
        for (const entry of items) {
          const copy = deepClone(entry.item);
          copy.timeline_start = Math.max(0, p + entry.offset);
          if (entry.type === "overlay") {
            copy.id = newOverlayId();
            draft.overlays = [...overlaysOf(draft), copy];
            pasted.push(copy.id);
            firstTrack ||= "overlay";
            continue;
          }
          copy.id = newClipId();
          const kind = entry.trackType === "audio" ? "audio" : "video";
          const qualifies = (t: Item | null): t is Item => !!t && t.type === kind && trackUsable(t);
          let track: Item | null = null;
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
        const copy = deepClone(clipboard.item);
        copy.timeline_start = p;
        if (clipboard.type === "overlay") {
          copy.id = newOverlayId();
          const d = overlayDuration(copy);
          for (const o of overlaysOf(draft)) if (overlayStart(o) >= p - EPS) o.timeline_start = overlayStart(o) + d;
          draft.overlays = [...overlaysOf(draft), copy];
          id = copy.id;
          return draft;
        }
        copy.id = newClipId();
        const kind = clipboard.trackType === "audio" ? "audio" : "video";
        let track = [findTrack(draft, get().selectedTrackId)].find((t): t is Item => !!t && t.type === kind && trackUsable(t)) ?? kindTracks(draft, kind).find(trackUsable) ?? insertTrack(draft, kind);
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
          const next: Item[] = [];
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
        const overlays: Item[] = [];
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

    splitAtPlayhead() {
      const body = ctx.body();
      if (!body) return false;
      const p = playhead();
      const { clips, overlays } = selectedItems(body, selection());
      const splittable = (c: { clip: Item; track: Item }) => trackUsable(c.track) && inside(p - clipStart(c.clip), clipDuration(c.clip));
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

  function inside(local: number, duration: number) {
    return local > EDIT_MARGIN && local < duration - EDIT_MARGIN;
  }

  function replaceClip(clipId: string, trackId: string, next: Item, recordHistory: boolean) {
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
        const next: Item[] = [];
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
      const overlays: Item[] = [];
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

  return actions;
}
