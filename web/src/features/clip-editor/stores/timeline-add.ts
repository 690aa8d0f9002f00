// Timeline edits that add to the timeline: media, overlays, text and subtitles, a replaced source,
// alpha videos moved onto a video track, and source lengths learned later.
import { type Body, clipsOf, existingOverlayRowId, findClip, findTrack, metaOf, newOverlayId, overlaysOf, tracksOf } from "../lib/body-utils";
import { clamp, numberOr } from "../../../lib/numbers";
import {
  clipDuration,
  clipStart,
  overlayStart,
  sourceTimeAt,
} from "../lib/clip-timing";
import { clipFromMedia, linkedAudioClipFor, type MediaItem, mediaHasSound, overlayFromAsset, textOverlay } from "../lib/media-clips";
import type { TimelineClip, Track } from "../lib/project-body";
import { MIN_ITEM_LENGTH, VIDEO_TRANSFORM_DEFAULTS } from "../lib/project-contract";
import { parseSubtitleCues } from "../lib/subtitles";
import { counterpartTrack, insertTrack, kindTracks, sortClips } from "../lib/track-rules";
import { type EndpointRef } from "../lib/transitions";
import { type EditorContext, trackUsable } from "./editor-store-context";
import { collides, insertClip, outputSize, removeClip, timelineScope, trackEnd } from "./timeline-shared";
import type { TimelineActions } from "./timeline-actions";
import { isRecord } from "../../../lib/api/narrow";

export type AddActionsKeys = "addMediaToTrack" | "addFromMediaBin" | "addMediaAtTime" | "addOverlayFromAsset" | "addTextOverlay" | "addSubtitleOverlays" | "applyTextPatchToSubtitles" | "replaceSelectedClipSource" | "migrateAlphaMovOverlaysToVideoTracks" | "backfillClipSourceDuration";

export function createAddActions(ctx: EditorContext, actions: TimelineActions): Pick<TimelineActions, AddActionsKeys> {
  const { get, playhead, select } = timelineScope(ctx);
  // Places a clip's sound on an audio track next to its video clip; returns the audio clip id.
  function placeLinkedAudio(draft: Body, video: TimelineClip, videoTrack: Track, preferred: Track | null): string | null {
    const audio = linkedAudioClipFor(video);
    if (!audio) return null;
    const length = clipDuration(audio);
    const start = clipStart(audio);
    let target: Track | null = preferred;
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

  return {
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
        let soundTrack: Track | null = null;
        const withSound = !audioPlacement && sound;
        const makeNew = (after: Track | null, above: boolean): { main: Track; sound: Track | null } => {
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
      const overlay = overlayFromAsset(asset, { x, y, start, rowId: existingOverlayRowId(body, overlayTrackId || get().selectedOverlayTrackId), outputWidth: width, outputHeight: height });
      if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), overlay] }))) return null;
      select([overlay.id], "overlay");
      return overlay.id;
    },

    addTextOverlay({ text = "CLUTCH", presetId = "clutch", atTime = null, overlayTrackId = null, ...rest } = {}) {
      const body = ctx.body();
      if (!body) return null;
      const start = ctx.snap(Math.max(0, numberOr(atTime, playhead())));
      const overlay = textOverlay(start, existingOverlayRowId(body, overlayTrackId || get().selectedOverlayTrackId), { text, presetId, ...rest });
      if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), overlay] }))) return null;
      select([overlay.id], "overlay");
      return overlay.id;
    },

    addSubtitleOverlays(fileText, options = {}) {
      const cues = parseSubtitleCues(String(fileText ?? ""));
      const body = ctx.body();
      if (!cues.length || !body) return 0;
      const rowId = existingOverlayRowId(body, null);
      const presetId = options.presetId ?? "plain";
      const overlays = cues.map((cue) => ({
        id: newOverlayId(),
        type: "text",
        timeline_start: cue.start,
        duration: Math.max(MIN_ITEM_LENGTH, cue.end - cue.start),
        transform: { x: 0.5, y: options.y ?? 0.82, scale: 1, rotation: 0, width: 0.74, height: 0.16, opacity: 1 },
        text: { content: cue.text, font_family: options.fontFamily ?? "微软雅黑", font_file: options.fontFile ?? null, font_size: clamp(numberOr(options.fontSize, 42), 12, 1000), align: "center", preset_id: presetId },
        meta: { name: cue.text, kind: "text", textStyleId: presetId, subtitle: true, subtitle_index: cue.index, overlay_track_id: rowId },
      }));
      if (!ctx.mutate((draft) => ({ ...draft, overlays: [...overlaysOf(draft), ...overlays] }))) return 0;
      select([overlays[0].id], "overlay");
      return overlays.length;
    },

    applyTextPatchToSubtitles(patch) {
      const body = ctx.body();
      if (!body || !isRecord(patch) || !Object.keys(patch).length) return 0;
      const ids = overlaysOf(body).filter((o) => metaOf(o).subtitle === true).map((o) => o.id);
      if (!ids.length) return 0;
      ctx.mutate((draft) => {
        for (const o of overlaysOf(draft)) {
          if (!ids.includes(o.id)) continue;
          o.text = { ...(isRecord(o.text) ? o.text : {}), ...patch };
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
        (a) => isRecord(a) && a.kind === "video" && a.has_alpha === true && /\.mov$/i.test(String(a.name ?? "")) || (isRecord(a) && a.kind === "video" && a.has_alpha === true && /\.mov$/i.test(String(a.file_path ?? a.path ?? ""))),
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
            const media: MediaItem = { ...asset, mediaKind: "asset" };
            const clip = clipFromMedia(media, overlayStart(o));
            const trimIn = Math.max(0, numberOr(o.trim_in, 0));
            const length = Math.max(MIN_ITEM_LENGTH, numberOr(o.duration, numberOr(asset.duration_sec, 3)));
            Object.assign(clip, {
              trim_in: trimIn,
              trim_out: trimIn + length,
              transform: isRecord(o.transform) ? o.transform : { ...VIDEO_TRANSFORM_DEFAULTS },
              keyframes: Array.isArray(o.keyframes) ? o.keyframes : [],
              flip_horizontal: !!o.flip_horizontal,
              flip_vertical: !!o.flip_vertical,
            });
            insertClip(track, clip);
            remap.set(String(o.id), { track_id: track.id, id: clip.id });
          }
          sortClips(track);
          draft.overlays = overlaysOf(draft).filter((o) => !remap.has(String(o.id)));
          draft.transitions = (Array.isArray(draft.transitions) ? draft.transitions : []).map((e) => {
            const fix = (ref: EndpointRef | null): EndpointRef | null => (isRecord(ref) && ref.kind === "overlay" && remap.has(String(ref.id)) ? { kind: "clip", ...remap.get(String(ref.id))! } : ref);
            return isRecord(e) ? { ...e, from: fix(e.from), to: fix(e.to) } : e;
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
      const key = (c: TimelineClip) => (c.source_type === "recorded_clip" ? `r:${c.source_id}` : `f:${metaOf(c).asset_id ?? c.file_path}`);
      const wanted = key(found.clip);
      const needs = (c: TimelineClip) => {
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
  };
}
