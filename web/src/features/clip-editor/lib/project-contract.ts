// The limits, defaults and vocabularies a project body uses. The backend holds the same
// contract and repeats the validation.
import type { MediaMeta, Overlay } from "./project-body";

export const PROJECT_SCHEMA_VERSION = 3;

export const TIME_LIMITS = { min: 0, max: 86400, ui_max: 60, default: 0 } as const;
export const DURATION_LIMITS = { exclusive_min: 0, max: 86400, ui_min: 0.1, default: 3 } as const;

export const ENCODERS = ["auto", "h264_nvenc", "h264_qsv", "h264_amf", "libx264"] as const;
export const ENCODER_TIERS = ["quality", "fast"] as const;
export const CANVAS_FITS = ["contain", "cover", "blur"] as const;
export const RANGE_MODES = ["full", "custom"] as const;

export interface OutputSettings {
  dir: string;
  filename: string;
  width: number;
  height: number;
  fps: number;
  encoder: string;
  encoder_tier: string;
  tweenforge_enabled: boolean;
  sharpen_enabled: boolean;
  sharpen_amount: number;
  canvas_fit: string;
  background_color: string;
  blur_amount: number;
  range_mode: string;
  range_start_sec: number;
  range_end_sec: number | null;
  [key: string]: unknown;
}

export const OUTPUT_DEFAULTS: Readonly<OutputSettings> = Object.freeze({
  dir: "",
  filename: "snipline_export.mp4",
  width: 1920,
  height: 1080,
  fps: 60,
  encoder: "auto",
  encoder_tier: "quality",
  tweenforge_enabled: false,
  sharpen_enabled: false,
  sharpen_amount: 0.15,
  canvas_fit: "contain",
  background_color: "#000000",
  blur_amount: 24,
  range_mode: "full",
  range_start_sec: 0,
  range_end_sec: null,
});

export const OUTPUT_INT_LIMITS = {
  width: [320, 7680],
  height: [180, 4320],
  fps: [1, 1000],
  blur_amount: [4, 80],
} as const;

export const RESOLUTION_PRESETS = [
  { id: "720p", width: 1280, height: 720 },
  { id: "1080p", width: 1920, height: 1080 },
  { id: "1440p", width: 2560, height: 1440 },
  { id: "4K", width: 3840, height: 2160 },
] as const;

export interface Transform {
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
  rotation: number;
  opacity: number;
}

export const TRANSFORM_LIMITS: Record<keyof Transform, [number, number]> = {
  x: [-10, 10],
  y: [-10, 10],
  width: [0.0001, 20],
  height: [0.0001, 20],
  scale: [0.01, 20],
  rotation: [-3600, 3600],
  opacity: [0, 1],
};
export const TRANSFORM_FIELDS = ["x", "y", "width", "height", "scale", "rotation", "opacity"] as const;
export const VIDEO_TRANSFORM_DEFAULTS: Readonly<Transform> = Object.freeze({ x: 0.5, y: 0.5, width: 1, height: 1, scale: 1, rotation: 0, opacity: 1 });
export const OVERLAY_TRANSFORM_DEFAULTS: Readonly<Transform> = Object.freeze({ x: 0.5, y: 0.5, width: 0.33, height: 0.33, scale: 1, rotation: 0, opacity: 1 });

export const CROP_DEFAULT = Object.freeze({ x: 0, y: 0, width: 1, height: 1 });
export const MIN_CROP_SIZE = 0.05;

export const SPEED_LIMITS = [0.25, 4] as const;
export const FREEZE_LIMITS = [0, 30] as const;
export const COLOR_ADJUST_LIMITS = [-100, 100] as const;
export const GAIN_LIMITS = { clip: [0, 5], track: [0, 2], master: [0, 2], bgm: [0, 2] } as const;
export const FADE_LIMITS = { min: 0, max: 86400, ui_max: 10, default: 0 } as const;
export const DUCKING_GAIN = { min: 0, max: 1, default: 0.35 } as const;
export const BLUR_AMOUNT = { unit: "output_pixel_gaussian_sigma", min: 4, max: 80, default: 24 } as const;

export const MIN_ITEM_LENGTH = 0.1;
export const EDIT_MARGIN = 0.05;
export const DEFAULT_MARKER_COLOR = "#f59e0b";

export type Capability =
  | "transform"
  | "keyframes"
  | "crop"
  | "content_fit"
  | "mirror"
  | "color"
  | "transition"
  | "speed"
  | "speed_ramp"
  | "reverse"
  | "freeze"
  | "audio"
  | "text_layout";

export type MaterialKind = "video_clip" | "image_overlay" | "animated_overlay" | "text_overlay";

const VISUAL: Capability[] = ["transform", "keyframes", "crop", "content_fit", "mirror", "color", "transition"];
export const MATERIAL_CAPABILITIES: Record<MaterialKind, ReadonlySet<Capability>> = {
  video_clip: new Set<Capability>([...VISUAL, "speed", "speed_ramp", "reverse", "freeze", "audio"]),
  image_overlay: new Set<Capability>(VISUAL),
  animated_overlay: new Set<Capability>(VISUAL),
  text_overlay: new Set<Capability>(["transform", "keyframes", "mirror", "transition", "text_layout"]),
};

// Patch fields that only apply with a capability.
export const CAPABILITY_FIELDS: Partial<Record<Capability, string[]>> = {
  crop: ["crop"],
  content_fit: ["content_fit"],
  color: ["color"],
  speed: ["speed"],
  speed_ramp: ["speed_keyframes"],
  reverse: ["reverse"],
  freeze: ["freeze_frame_sec"],
  audio: ["volume", "muted", "fade_in_sec", "fade_out_sec", "audio_keyframes", "preserve_pitch"],
};

export function overlayMaterialKind(overlay: Pick<Overlay, "type" | "meta">): MaterialKind {
  if (overlay.type === "text") return "text_overlay";
  const meta: MediaMeta = overlay.meta && typeof overlay.meta === "object" ? overlay.meta : {};
  const kind = String(meta.kind ?? overlay.type ?? "");
  if (["video", "webm", "gif", "animated_webp"].includes(kind) || overlay.type === "webm" || meta.is_looping_animation === true) {
    return "animated_overlay";
  }
  return "image_overlay";
}

export function hasCapability(kind: MaterialKind, capability: Capability): boolean {
  return MATERIAL_CAPABILITIES[kind].has(capability);
}

// Drops every patched field whose capability the material lacks.
export function filterPatchByCapability<T extends Record<string, unknown>>(kind: MaterialKind, patch: T): Partial<T> {
  const out: Partial<T> = { ...patch };
  for (const [cap, fields] of Object.entries(CAPABILITY_FIELDS)) {
    if (hasCapability(kind, cap as Capability)) continue;
    for (const f of fields!) delete out[f];
  }
  return out;
}

export const TEXT_LIMITS = {
  font_size: { min: 12, max: 1000, default: 48 },
  font_weight: { min: 100, max: 900, default: 700 },
  line_height: { min: 0.5, max: 4, default: 1.2 },
  outline: { width: 3, color: "#000000", opacity: 0.72 },
  default_font_family: "微软雅黑",
  default_preset: "plain",
} as const;

export interface TextStylePreset {
  id: string;
  group: "plain" | "styles" | "titles" | "cs2";
  label: string;
  sample: string;
  fill: string;
  background: string;
}

export const TEXT_STYLE_PRESETS: readonly TextStylePreset[] = [
  { id: "plain", group: "plain", label: "纯文本", sample: "在此输入文字", fill: "#ffffff", background: "linear-gradient(135deg, #27272a, #18181b)" },
  { id: "creator", group: "styles", label: "创作者", sample: "创作者", fill: "#fde047", background: "linear-gradient(135deg, #7c3aed, #db2777)" },
  { id: "retro", group: "styles", label: "复古", sample: "复古", fill: "#f0abfc", background: "linear-gradient(135deg, #4c1d95, #0f766e)" },
  { id: "bubble", group: "styles", label: "气泡", sample: "气泡", fill: "#ffffff", background: "linear-gradient(135deg, #0ea5e9, #6366f1)" },
  { id: "large-title", group: "titles", label: "大标题", sample: "大标题", fill: "#ffffff", background: "linear-gradient(135deg, #1f2937, #111827)" },
  { id: "ace", group: "titles", label: "ACE 电竞", sample: "ACE!!", fill: "#fbbf24", background: "linear-gradient(135deg, #b45309, #7f1d1d)" },
  { id: "clutch", group: "titles", label: "残局", sample: "CLUTCH", fill: "#67e8f9", background: "linear-gradient(135deg, #155e75, #1e3a8a)" },
  { id: "namecard", group: "cs2", label: "CS2 名牌", sample: "Dream", fill: "#ffffff", background: "linear-gradient(135deg, #334155, #0f172a)" },
];

export function textStylePreset(id: unknown): TextStylePreset | null {
  return TEXT_STYLE_PRESETS.find((p) => p.id === id) ?? null;
}

interface FontFace {
  weights: [number, number];
  file: string;
  source: "system" | "application";
}
export interface FontFamily {
  family: string;
  aliases: string[];
  defaultWeight: number;
  faces: FontFace[];
}

export const TEXT_FONTS: readonly FontFamily[] = [
  {
    family: "微软雅黑",
    aliases: ["Microsoft YaHei", "Rajdhani", "Rajdhani Bold", "sans-serif"],
    defaultWeight: 700,
    faces: [
      { weights: [100, 300], file: "msyhl.ttc", source: "system" },
      { weights: [301, 599], file: "msyh.ttc", source: "system" },
      { weights: [600, 900], file: "msyhbd.ttc", source: "system" },
    ],
  },
  { family: "思源黑体 Medium", aliases: [], defaultWeight: 500, faces: [{ weights: [100, 900], file: "NotoSansSC-Medium.ttf", source: "application" }] },
  { family: "Impact", aliases: [], defaultWeight: 700, faces: [{ weights: [100, 900], file: "impact.ttf", source: "system" }] },
  {
    family: "Noto Sans SC",
    aliases: [],
    defaultWeight: 700,
    faces: [
      { weights: [100, 599], file: "NotoSansSC-Medium.ttf", source: "application" },
      { weights: [600, 900], file: "NotoSansSC-Bold.ttf", source: "application" },
    ],
  },
];

export function fontFamily(name: unknown): FontFamily {
  const wanted = String(name ?? "").trim().toLowerCase();
  return TEXT_FONTS.find((f) => f.family.toLowerCase() === wanted || f.aliases.some((a) => a.toLowerCase() === wanted)) ?? TEXT_FONTS[0];
}

export function fontFace(name: unknown, weight: unknown): FontFace {
  const family = fontFamily(name);
  const w = Number(weight);
  return family.faces.find((f) => w >= f.weights[0] && w <= f.weights[1]) ?? family.faces[0];
}

export const CANVAS_PRESETS = [
  { id: "16:9", width: 1920, height: 1080 },
  { id: "9:16", width: 1080, height: 1920 },
  { id: "1:1", width: 1080, height: 1080 },
  { id: "4:3", width: 1440, height: 1080 },
] as const;

const sepia = (m: number[]) => `colorchannelmixer=rr=${m[0]}:rg=${m[1]}:rb=${m[2]}:gr=${m[3]}:gg=${m[4]}:gb=${m[5]}:br=${m[6]}:bg=${m[7]}:bb=${m[8]}`;

export const FILTER_PRESETS = [
  { id: "none", label: "原片", preview: "none", export: "" },
  { id: "esports", label: "电竞", preview: "saturate(1.35) contrast(1.12)", export: "eq=contrast=1.12:saturation=1.35" },
  { id: "cold", label: "冷色", preview: "saturate(0.9) hue-rotate(15deg) brightness(1.05)", export: "eq=saturation=0.9,hue=h=15,colorchannelmixer=rr=1.05:gg=1.05:bb=1.05" },
  {
    id: "warm",
    label: "暖色",
    preview: "sepia(0.35) saturate(1.2)",
    export: `${sepia([0.78755, 0.26915, 0.06615, 0.12215, 0.8901, 0.0588, 0.0952, 0.1869, 0.69585])},eq=saturation=1.2`,
  },
  {
    id: "vintage",
    label: "复古",
    preview: "sepia(0.55) contrast(1.08) brightness(0.95)",
    export: `${sepia([0.66615, 0.42295, 0.10395, 0.19195, 0.8273, 0.0924, 0.1496, 0.2937, 0.52205])},eq=contrast=1.08,colorchannelmixer=rr=0.95:gg=0.95:bb=0.95`,
  },
  { id: "highcon", label: "高对比", preview: "contrast(1.35) saturate(1.1)", export: "eq=contrast=1.35:saturation=1.1" },
  { id: "fade", label: "褪色", preview: "saturate(0.55) brightness(1.08)", export: "eq=saturation=0.55,colorchannelmixer=rr=1.08:gg=1.08:bb=1.08" },
  { id: "night", label: "夜战", preview: "brightness(0.82) saturate(0.75) hue-rotate(-8deg)", export: "colorchannelmixer=rr=0.82:gg=0.82:bb=0.82,eq=saturation=0.75,hue=h=-8" },
] as const;

export function filterPreset(id: unknown) {
  return FILTER_PRESETS.find((p) => p.id === id) ?? null;
}

export const MEDIA_EXTENSIONS = ["mp4", "m4v", "mov", "mkv", "avi", "webm", "png", "jpg", "jpeg", "webp", "gif"] as const;
export const IMPORT_EXTENSIONS = [...MEDIA_EXTENSIONS, "mp3", "wav", "m4a", "aac", "flac", "ogg", "ttf", "otf", "woff", "woff2"] as const;
export const VIDEO_EXTENSIONS = ["mp4", "mov", "m4v", "webm", "mkv", "avi"] as const;

export const TRANSITION_TYPES = [
  { id: "cut", label: "硬切", icon: "▶|" },
  { id: "fade", label: "淡化", icon: "◐" },
  { id: "flash", label: "闪白", icon: "⚡" },
  { id: "dip", label: "黑场", icon: "■" },
  { id: "zoom", label: "缩放", icon: "◉" },
  { id: "wipe_l", label: "左擦", icon: "◀" },
  { id: "wipe_r", label: "右擦", icon: "▶" },
  { id: "slide_up", label: "上滑", icon: "↑" },
  { id: "slide_down", label: "下滑", icon: "↓" },
] as const;
export type TransitionType = (typeof TRANSITION_TYPES)[number]["id"];

export const TRANSITION_MODEL = {
  version: 1,
  storage: "independent_events",
  duration_min: 0.05,
  duration_max: 10,
  duration_default: 0.4,
  boundary_epsilon: 0.05,
} as const;

export const TEMPLATES = [
  { id: "highlight-16x9", label: "Highlight 16:9", detail: "1920 x 1080 · 60 fps" },
  { id: "shorts-9x16", label: "Shorts 9:16", detail: "1080 x 1920 · 60 fps" },
  { id: "review-multicam", label: "Multi-angle review", detail: "V1/V2 + A1/A2 · 1080p 60" },
] as const;
