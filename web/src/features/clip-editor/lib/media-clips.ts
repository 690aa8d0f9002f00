// Clips and overlays built from media-bin items (assets and recordings).
import { VIDEO_EXTENSIONS } from "./project-contract";
import type { JsonObject } from "../../../lib/api/narrow";
import { metaOf, newClipId, newOverlayId } from "./body-utils";
import type { Overlay, TimelineClip } from "./project-body";
import { numberOr, numberOrNull } from "../../../lib/numbers";

export interface MediaItem {
  mediaKind: "asset" | "recorded";
  id: string | number;
  kind?: string;
  name?: string;
  path?: string;
  file_path?: string;
  duration_sec?: number;
  duration?: number;
  width?: number;
  height?: number;
  fps?: number;
  codec_name?: string;
  audio_codec_name?: string;
  has_audio?: boolean;
  has_alpha?: boolean;
  is_looping_animation?: boolean;
  preview_proxy_required?: boolean;
  preview_proxy_mode?: string;
  preview_segment_step_sec?: number;
  preview_proxy_version?: string;
  _raw?: JsonObject;
  [key: string]: unknown;
}

const positive = (v: unknown) => {
  const n = Number(v);
  return Number.isFinite(n) && n > 0 ? n : null;
};

export const mediaPath = (media: MediaItem) => String(media.file_path || media.path || "");
export const isImageMedia = (media: MediaItem) => media.mediaKind === "asset" && media.kind === "image";

export function mediaHasSound(media: MediaItem): boolean {
  if (media.mediaKind === "recorded") {
    const raw = media._raw ?? {};
    if (typeof raw.has_audio === "boolean") return raw.has_audio;
    if (raw.audio_codec_name !== undefined && raw.audio_codec_name !== null) return String(raw.audio_codec_name) !== "";
    return true;
  }
  if (media.kind === "audio") return true;
  if (media.kind === "video") return media.has_audio === true || Boolean(media.audio_codec_name);
  return false;
}

export function assetDuration(media: MediaItem): number {
  return positive(media.duration_sec) ?? (media.kind === "image" ? 3 : 5);
}

const COLOR_ZERO = { brightness: 0, contrast: 0, saturation: 0, filter_preset: null };

export function clipFromMedia(media: MediaItem, t: number): TimelineClip {
  const base = { id: newClipId(), timeline_start: Math.max(0, t), trim_in: 0, content_fit: null, flip_horizontal: false, flip_vertical: false, speed: 1, speed_keyframes: [], preserve_pitch: true, reverse: false, freeze_frame_sec: 0, volume: 1, fade_in_sec: 0, fade_out_sec: 0 };
  if (media.mediaKind === "recorded") {
    const raw = media._raw ?? {};
    const d = positive(media.duration);
    const duration = d ?? 5;
    return { ...base, source_type: "recorded_clip", source_id: media.id, trim_out: duration, color: { ...COLOR_ZERO }, muted: true, meta: { ...raw, duration_sec: d ?? numberOrNull(raw.duration_sec) ?? duration } };
  }
  const d = assetDuration(media);
  return {
    ...base,
    source_type: "file",
    source_id: null,
    file_path: mediaPath(media),
    trim_out: d,
    color: null,
    muted: media.kind === "video",
    meta: {
      asset_id: media.id,
      name: media.name ?? "",
      kind: media.kind ?? "file",
      duration_sec: d,
      source_width: media.width ?? null,
      source_height: media.height ?? null,
      source_fps: media.fps ?? null,
      codec_name: media.codec_name ?? null,
      audio_codec_name: media.audio_codec_name ?? null,
      preview_proxy_required: media.preview_proxy_required ?? false,
      preview_proxy_mode: media.preview_proxy_mode ?? "direct",
      preview_segment_step_sec: media.preview_segment_step_sec ?? null,
      preview_proxy_version: media.preview_proxy_version ?? null,
      has_alpha: media.has_alpha ?? false,
      is_looping_animation: media.is_looping_animation ?? false,
    },
  };
}

export function clipDisplayName(clip: TimelineClip): string {
  const meta = metaOf(clip);
  if (clip.source_type === "file" && meta.name) return String(meta.name).slice(0, 20);
  const map = String(meta.map_name ?? "").replace(/^de_/, "");
  const joined = [map, String(meta.player_name ?? "")].filter(Boolean).join(" · ");
  if (joined) return joined.slice(0, 20);
  if (clip.source_id !== null && clip.source_id !== undefined && clip.source_id !== "") return `#${clip.source_id}`;
  if (clip.id) return String(clip.id).slice(0, 12);
  return "片段";
}

export function clipMediaPath(clip: TimelineClip): string {
  if (clip.source_type === "file") return String(clip.file_path ?? "");
  const meta = metaOf(clip);
  for (const v of [meta.output_path, clip.file_path, meta.video_path, meta.clip_path, meta.path]) if (v) return String(v);
  return "";
}

// The audio clip carrying a video clip's sound, or null when the clip has no usable source.
export function linkedAudioClipFor(video: TimelineClip): TimelineClip | null {
  const meta = metaOf(video);
  if (["image", "font", "audio"].includes(String(meta.kind ?? ""))) return null;
  const path = clipMediaPath(video);
  if (!path) return null;
  const trimOut = video.trim_out ?? (meta.duration_sec !== undefined ? meta.duration_sec : null);
  return {
    id: newClipId(),
    source_type: "file",
    source_id: video.source_id ?? null,
    file_path: path,
    timeline_start: video.timeline_start,
    trim_in: video.trim_in ?? 0,
    trim_out: trimOut,
    color: null,
    speed: video.speed ?? 1,
    speed_keyframes: Array.isArray(video.speed_keyframes) ? video.speed_keyframes.map((k) => ({ ...k })) : [],
    preserve_pitch: video.preserve_pitch ?? true,
    reverse: video.reverse ?? false,
    freeze_frame_sec: video.freeze_frame_sec ?? 0,
    volume: video.volume ?? 1,
    muted: false,
    fade_in_sec: video.fade_in_sec ?? 0,
    fade_out_sec: video.fade_out_sec ?? 0,
    meta: { asset_id: meta.asset_id ?? null, source_clip_id: video.id, name: `${clipDisplayName(video)} Audio`, kind: "audio", duration_sec: meta.duration_sec ?? null, linked_from_video: true },
  };
}

export function isVideoSourceClip(clip: TimelineClip): boolean {
  if (clip.source_type === "recorded_clip") return true;
  const meta = metaOf(clip);
  if (meta.kind === "video") return true;
  const ext = String(clip.file_path ?? "").toLowerCase().split(".").pop() ?? "";
  return (VIDEO_EXTENSIONS as readonly string[]).includes(ext);
}

export function overlayFromAsset(media: MediaItem, { x, y, start, rowId, outputWidth, outputHeight }: { x: number; y: number; start: number; rowId: string; outputWidth: number; outputHeight: number }): Overlay {
  const duration = assetDuration(media);
  const isImage = media.kind === "image";
  const w = positive(media.width);
  const h = positive(media.height);
  const width = isImage && w && h ? w / outputWidth : 0.33;
  const height = isImage && w && h ? h / outputHeight : 0.33;
  const name = String(media.name ?? mediaPath(media));
  const looping = media.is_looping_animation === true || /\.(gif|webp)$/i.test(name);
  return {
    id: newOverlayId(),
    type: media.kind === "video" ? "webm" : "sticker",
    timeline_start: Math.max(0, start),
    duration,
    transform: { x, y, scale: 1, rotation: 0, width, height, opacity: 1 },
    keyframes: [],
    crop: { x: 0, y: 0, width: 1, height: 1 },
    content_fit: "fill",
    color: { brightness: 0, contrast: 0, saturation: 0, filter_preset: null },
    flip_horizontal: false,
    flip_vertical: false,
    asset_path: mediaPath(media),
    meta: {
      asset_id: media.id,
      name: media.name ?? "",
      kind: media.kind ?? "image",
      duration_sec: positive(media.duration_sec),
      source_width: media.width ?? null,
      source_height: media.height ?? null,
      source_fps: media.fps ?? null,
      codec_name: media.codec_name ?? null,
      preview_proxy_required: media.preview_proxy_required ?? false,
      preview_proxy_mode: media.preview_proxy_mode ?? "direct",
      preview_segment_step_sec: media.preview_segment_step_sec ?? null,
      preview_proxy_version: media.preview_proxy_version ?? null,
      has_alpha: media.has_alpha ?? false,
      is_looping_animation: looping,
      overlay_track_id: rowId,
    },
  };
}

export interface TextOverlayOptions {
  text?: string;
  presetId?: string | null;
  x?: number;
  y?: number;
  fontFamily?: string;
  fontFile?: string | null;
  fontSize?: number;
  fontWeight?: number;
  lineHeight?: number;
  align?: string;
}

const clampNum = (v: unknown, lo: number, hi: number, d: number) => Math.min(hi, Math.max(lo, numberOr(v, d)));

export function textOverlay(start: number, rowId: string, o: TextOverlayOptions): Overlay {
  const content = (o.text && o.text.length ? o.text : "Text").slice(0, 160);
  return {
    id: newOverlayId(),
    type: "text",
    timeline_start: Math.max(0, start),
    duration: 3,
    transform: { x: o.x ?? 0.5, y: o.y ?? 0.22, scale: 1, rotation: 0, width: 0.65, height: 0.18, opacity: 1 },
    text: {
      content,
      font_family: o.fontFamily || "微软雅黑",
      font_file: o.fontFile ?? null,
      font_size: clampNum(o.fontSize, 12, 1000, 64),
      font_weight: clampNum(o.fontWeight, 100, 900, 700),
      line_height: clampNum(o.lineHeight, 0.5, 4, 1.2),
      letter_spacing: 0,
      align: ["left", "center", "right"].includes(String(o.align)) ? o.align : "center",
      preset_id: o.presetId ?? null,
    },
    meta: { name: content, kind: "text", textStyleId: o.presetId ?? null, overlay_track_id: rowId },
  };
}
