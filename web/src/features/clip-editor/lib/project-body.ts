// The project body, field by field: one JSON document per project that the editor edits and
// sends whole to the backend. `normalizeProjectBody` is what turns an incoming document into a
// ProjectBody; nothing else may assume a body's shape. Items keep fields this interface does
// not name (older or newer writers' fields travel on untouched), so every item type is open.
import type { OutputSettings, Transform } from "./project-contract";
import type { TransitionEvent } from "./transitions";

export type { OutputSettings, Transform } from "./project-contract";
export type { EndpointRef, TransitionEvent } from "./transitions";

// Fractions of the source: x and y from the top-left corner, width and height at least 0.05.
export interface Crop {
  x: number;
  y: number;
  width: number;
  height: number;
}

// A transform keyframe as stored (time relative to the item's start); the keyframe code
// normalises it into a full transform.
export interface TransformKeyframe {
  time_sec: number;
  transform: Partial<Transform>;
}

export interface SpeedKeyframe {
  source_sec: number;
  speed: number;
}

export interface AudioKeyframe {
  time_sec: number;
  volume: number;
}

export interface ColorAdjust {
  brightness?: number;
  contrast?: number;
  saturation?: number;
  filter_preset?: string | null;
}

export type ContentFit = "inherit" | "fill" | "contain" | "cover" | "blur";

// What a clip or a media overlay knows about its source; for a recorded clip the recording
// record as listed. The link fields tie a video clip to the audio clip carrying its sound.
export interface MediaMeta {
  asset_id?: number | string | null;
  name?: string;
  kind?: string;
  duration_sec?: number | null;
  source_width?: number | null;
  source_height?: number | null;
  source_fps?: number | null;
  codec_name?: string | null;
  audio_codec_name?: string | null;
  preview_proxy_required?: boolean;
  preview_proxy_mode?: string;
  preview_segment_step_sec?: number | null;
  preview_proxy_version?: string | number | null;
  has_alpha?: boolean;
  is_looping_animation?: boolean;
  linked_audio_clip_id?: string | null;
  source_clip_id?: string | null;
  linked_from_video?: boolean;
  group_id?: string | null;
  overlay_track_id?: string;
  [key: string]: unknown;
}

// Fields clips and overlays share (the "visual material").
export interface VisualFields {
  id: string;
  timeline_start: number;
  trim_in?: number;
  transform?: Partial<Transform>;
  keyframes?: TransformKeyframe[];
  crop?: Crop;
  content_fit?: ContentFit | null;
  color?: ColorAdjust | null;
  flip_horizontal?: boolean;
  flip_vertical?: boolean;
  meta?: MediaMeta;
}

export interface TimelineClip extends VisualFields {
  source_type: "recorded_clip" | "file" | string;
  source_id?: number | string | null;
  file_path?: string | null;
  trim_in: number;
  trim_out?: number | null;
  speed?: number;
  speed_keyframes?: SpeedKeyframe[];
  reverse?: boolean;
  preserve_pitch?: boolean;
  freeze_frame_sec?: number;
  volume?: number;
  muted?: boolean;
  fade_in_sec?: number;
  fade_out_sec?: number;
  audio_keyframes?: AudioKeyframe[];
  kill_markers?: unknown[];
  [key: string]: unknown;
}

export type TrackType = "video" | "audio";

export interface Track {
  id: string;
  type: TrackType | string;
  label: string;
  name?: string | null;
  locked?: boolean;
  hidden?: boolean;
  muted?: boolean;
  solo?: boolean;
  volume?: number;
  // Always a list on tracks the editor makes; clipsOf reads older documents without one.
  clips?: TimelineClip[];
  [key: string]: unknown;
}

export interface TextStyle {
  content?: string;
  font_family?: string;
  font_file?: string | null;
  font_size?: number;
  font_weight?: number;
  line_height?: number;
  letter_spacing?: number;
  align?: "left" | "center" | "right" | string;
  preset_id?: string | null;
  fill_color?: string | null;
  [key: string]: unknown;
}

export interface Overlay extends VisualFields {
  type: "text" | "sticker" | "webm" | string;
  duration: number;
  asset_path?: string | null;
  text?: TextStyle;
  [key: string]: unknown;
}

export interface OverlayTrack {
  id: string;
  label: string;
  locked?: boolean;
  hidden?: boolean;
  [key: string]: unknown;
}

export interface Marker {
  id: string;
  time_sec: number;
  label: string;
  color: string;
}

export interface Bgm {
  path?: string;
  name?: string;
  asset_id?: number | string | null;
  duration_sec?: number | null;
  volume?: number;
  start_sec?: number;
  fade_in_sec?: number;
  fade_out_sec?: number;
  ducking_enabled?: boolean;
  ducking_volume?: number;
  [key: string]: unknown;
}

export interface AudioSettings {
  master_volume: number;
  bgm?: Bgm | null;
  [key: string]: unknown;
}

export interface ProjectBody {
  schema_version: number;
  template_id?: string;
  created_from_template?: boolean;
  tracks: Track[];
  overlays: Overlay[];
  overlay_tracks?: OverlayTrack[];
  markers: Marker[];
  transitions: TransitionEvent[];
  transition_model_version: number;
  output: OutputSettings;
  audio: AudioSettings;
  [key: string]: unknown;
}

// A clip or an overlay: what selection, the inspector and the preview work on.
export type VisualItem = TimelineClip | Overlay;

// An item with its timeline span filled in (a clip's played duration as `duration`): what the
// keyframe code interpolates over.
export interface TimedItem {
  timeline_start: number;
  duration: number;
  transform?: Partial<Transform>;
  keyframes?: TransformKeyframe[];
}
