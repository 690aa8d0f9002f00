// The project body as it is stored: the compatibility check, the repairs applied whenever a
// body comes from or goes to the backend, and the template bodies of new projects.
import { normalizeSharpenAmount } from "../../../lib/export";
import {
  CANVAS_FITS,
  DEFAULT_MARKER_COLOR,
  ENCODER_TIERS,
  ENCODERS,
  MIN_CROP_SIZE,
  OUTPUT_DEFAULTS,
  OUTPUT_INT_LIMITS,
  PROJECT_SCHEMA_VERSION,
  RANGE_MODES,
} from "./project-contract";
import type { JsonObject } from "../../../lib/api/narrow";
import { type Body, deepClone, existingOverlayRowId, overlayRowId, randomId } from "./body-utils";
import type { Crop, Marker, Overlay, OutputSettings, Track } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { normalizeTransitions } from "./transitions";
import { isRecord } from "../../../lib/api/narrow";

export class SniplineProjectCompatibilityError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = "SniplineProjectCompatibilityError";
    this.code = code;
  }
}

const RETIRED_OUTPUT = ["frame_blend_enabled", "frame_blend_frames", "high_frame_downsample_enabled", "delivery_fps"];
const RETIRED_CLIP = ["transition_in", "transition_out", "canvas_fit"];
const RETIRED_OVERLAY = ["transition_in", "transition_out", "fade_in_sec", "fade_out_sec"];
const RETIRED_TEXT = ["anim_in", "anim_out"];

const has = (o: unknown, k: string) => isRecord(o) && Object.prototype.hasOwnProperty.call(o, k);

export function assertProjectCompatible(body: unknown): void {
  const b = isRecord(body) ? body : {};
  if (b.schema_version !== PROJECT_SCHEMA_VERSION) {
    throw new SniplineProjectCompatibilityError(
      "SNIPLINE_PROJECT_VERSION_UNSUPPORTED",
      `Snipline project schema ${b.schema_version === undefined ? "undefined" : String(b.schema_version)} is unsupported; schema 3 is required`,
    );
  }
  const paths: string[] = [];
  for (const k of RETIRED_OUTPUT) if (has(b.output, k)) paths.push(`output.${k}`);
  (Array.isArray(b.tracks) ? b.tracks : []).forEach((track: unknown, i: number) =>
    (isRecord(track) && Array.isArray(track.clips) ? track.clips : []).forEach((clip: unknown, j: number) => {
      for (const k of RETIRED_CLIP) if (has(clip, k)) paths.push(`tracks[${i}].clips[${j}].${k}`);
    }),
  );
  (Array.isArray(b.overlays) ? b.overlays : []).forEach((overlay: unknown, i: number) => {
    for (const k of RETIRED_OVERLAY) if (has(overlay, k)) paths.push(`overlays[${i}].${k}`);
    for (const k of RETIRED_TEXT) if (has(isRecord(overlay) ? overlay.text : undefined, k)) paths.push(`overlays[${i}].text.${k}`);
  });
  if (paths.length) {
    throw new SniplineProjectCompatibilityError(
      "SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED",
      `Retired Snipline project fields are not supported: ${paths.sort().join(", ")}`,
    );
  }
}

const newTrack = (id: string, type: "video" | "audio", label: string): Track => ({ id, type, label, locked: false, hidden: false, muted: false, solo: false, clips: [] });

function normalizeColor(v: unknown): string {
  const text = typeof v === "string" ? v.trim() : "";
  if (/^#[0-9a-f]{3}$/i.test(text)) return `#${[...text.slice(1)].map((c) => c + c).join("")}`.toLowerCase();
  if (/^#[0-9a-f]{6}$/i.test(text)) return text.toLowerCase();
  return "#000000";
}

function normalizeOutput(output: unknown): OutputSettings {
  if (!isRecord(output)) return { ...OUTPUT_DEFAULTS };
  const o = output;
  for (const [k, [lo, hi]] of Object.entries(OUTPUT_INT_LIMITS)) {
    const v = o[k];
    o[k] = typeof v === "number" && Number.isInteger(v) ? clamp(v, lo, hi) : OUTPUT_DEFAULTS[k];
  }
  if (!(CANVAS_FITS as readonly unknown[]).includes(o.canvas_fit)) o.canvas_fit = "contain";
  o.background_color = normalizeColor(o.background_color);
  if (!(ENCODERS as readonly unknown[]).includes(o.encoder)) o.encoder = OUTPUT_DEFAULTS.encoder;
  if (!(ENCODER_TIERS as readonly unknown[]).includes(o.encoder_tier)) o.encoder_tier = OUTPUT_DEFAULTS.encoder_tier;
  if (typeof o.tweenforge_enabled !== "boolean") o.tweenforge_enabled = false;
  if (typeof o.sharpen_enabled !== "boolean") o.sharpen_enabled = false;
  o.sharpen_amount = normalizeSharpenAmount(o.sharpen_amount);
  if (!(RANGE_MODES as readonly unknown[]).includes(o.range_mode)) o.range_mode = "full";
  if (!(typeof o.range_start_sec === "number" && Number.isFinite(o.range_start_sec) && o.range_start_sec >= 0)) o.range_start_sec = 0;
  // Every field above now holds a value of its type; `dir`, `filename` and `range_end_sec` are
  // left as the document had them.
  return o as OutputSettings;
}

// Keeps the kinds grouped (video, audio, others) and relabels video and audio tracks.
export function orderAndLabelTracks<T extends { type?: unknown; label?: unknown }>(tracks: T[]): T[] {
  const rank = (t: T) => (t.type === "video" ? 0 : t.type === "audio" ? 1 : 2);
  const sorted = tracks.map((t, i) => ({ t, i })).sort((a, b) => rank(a.t) - rank(b.t) || a.i - b.i).map((e) => e.t);
  let v = 0;
  let a = 0;
  for (const t of sorted) {
    if (t.type === "video") t.label = `V${++v}`;
    else if (t.type === "audio") t.label = `A${++a}`;
  }
  return sorted;
}

export function normalizeCrop(crop: JsonObject): Crop {
  const width = clamp(numberOr(crop.width, 1), MIN_CROP_SIZE, 1);
  const height = clamp(numberOr(crop.height, 1), MIN_CROP_SIZE, 1);
  return { ...crop, x: clamp(numberOr(crop.x, 0), 0, 1 - width), y: clamp(numberOr(crop.y, 0), 0, 1 - height), width, height };
}

export function normalizeMarker(m: JsonObject): Marker {
  const id = m.id !== null && m.id !== undefined && String(m.id) !== "" ? String(m.id) : `marker-${randomId(10)}`;
  return {
    id,
    time_sec: clamp(numberOr(m.time_sec, 0), 0, 86400),
    label: m.label === null || m.label === undefined ? "" : String(m.label),
    color: typeof m.color === "string" && /^#[0-9a-f]{6}$/i.test(m.color) ? m.color : DEFAULT_MARKER_COLOR,
  };
}

// An overlay naming a row the body does not have would be drawn and exported but shown on no
// row of the timeline: it moves to an existing row (with the transitions that name it), where
// the user sees it and can remove it.
function reattachOverlays(body: Body): void {
  for (const o of body.overlays as unknown[]) {
    if (!isRecord(o)) continue;
    const overlay = o as Overlay;
    const rowId = overlayRowId(overlay);
    const existing = existingOverlayRowId(body, rowId);
    if (existing === rowId) continue;
    overlay.meta = { ...(isRecord(overlay.meta) ? overlay.meta : {}), overlay_track_id: existing };
    for (const event of Array.isArray(body.transitions) ? (body.transitions as unknown[]) : []) {
      if (!isRecord(event)) continue;
      for (const end of ["from", "to"] as const) {
        const ref = event[end];
        if (isRecord(ref) && ref.kind === "overlay" && String(ref.id) === String(overlay.id)) event[end] = { ...ref, track_id: existing };
      }
    }
  }
}

export function normalizeProjectBody(input: unknown): { body: Body; changed: boolean } {
  const incoming = input === null || input === undefined ? { schema_version: PROJECT_SCHEMA_VERSION } : input;
  if (!isRecord(incoming)) throw new SniplineProjectCompatibilityError("SNIPLINE_PROJECT_INVALID", "Snipline project body must be an object");
  assertProjectCompatible(incoming);
  const before = JSON.stringify(incoming);
  const body: JsonObject = deepClone(incoming);

  // The document becomes a ProjectBody here: each step below fixes one top-level field.
  let tracks = (Array.isArray(body.tracks) ? body.tracks.filter(isRecord) : []) as Track[];
  for (const t of tracks) if (typeof t.solo !== "boolean") t.solo = false;
  body.output = normalizeOutput(body.output);

  if (!tracks.some((t) => t.type === "video")) tracks.unshift(newTrack("v1", "video", "V1"));
  const videoLabels = tracks.filter((t) => t.type === "video").map((t) => (t.label === null || t.label === undefined ? "" : String(t.label)));
  if (videoLabels.some((l) => !l) || new Set(videoLabels).size !== videoLabels.length) {
    let n = 0;
    for (const t of tracks) if (t.type === "video") t.label = `V${++n}`;
  }
  if (!tracks.some((t) => t.type === "audio")) tracks.push(newTrack("a1", "audio", "A1"));
  tracks = orderAndLabelTracks(tracks);
  body.tracks = tracks;

  const overlays: unknown[] = Array.isArray(body.overlays) ? body.overlays : [];
  body.overlays = overlays;
  body.markers = Array.isArray(body.markers) ? body.markers.filter(isRecord).map(normalizeMarker).sort((a, b) => a.time_sec - b.time_sec) : [];
  const audio = isRecord(body.audio) ? body.audio : { master_volume: 1 };
  const master = audio.master_volume;
  audio.master_volume = typeof master === "number" && Number.isFinite(master) ? clamp(master, 0, 2) : 1;
  body.audio = audio;

  for (const t of tracks) {
    if (t.type !== "video" || !Array.isArray(t.clips)) continue;
    for (const c of t.clips as unknown[]) if (isRecord(c) && isRecord(c.crop)) c.crop = normalizeCrop(c.crop);
  }
  for (const o of overlays) if (isRecord(o) && isRecord(o.crop)) o.crop = normalizeCrop(o.crop);
  reattachOverlays(body as Body);

  // Transitions are parsed from whatever the document held; after that every top-level field
  // has its type (the items inside tracks and overlays are the writers' and stay open).
  const normalized = normalizeTransitions(body as Body);
  return { body: normalized, changed: JSON.stringify(normalized) !== before };
}

export type TemplateId = "highlight-16x9" | "shorts-9x16" | "review-multicam";

export function createTemplateBody(templateId: TemplateId | string): Body {
  const shorts = templateId === "shorts-9x16";
  const track = (id: string, type: "video" | "audio", label: string) => ({ ...newTrack(id, type, label), volume: 1 });
  const tracks =
    templateId === "review-multicam"
      ? [track("v1", "video", "V1"), track("v2", "video", "V2"), track("a1", "audio", "A1"), track("a2", "audio", "A2")]
      : [track("v1", "video", "V1"), track("a1", "audio", "A1")];
  return {
    schema_version: PROJECT_SCHEMA_VERSION,
    template_id: templateId,
    created_from_template: true,
    output: { ...OUTPUT_DEFAULTS, width: shorts ? 1080 : 1920, height: shorts ? 1920 : 1080, canvas_fit: shorts ? "cover" : "contain" },
    tracks,
    overlays: [],
    transitions: [],
    overlay_tracks: [],
    markers: [],
    transition_model_version: 1,
    audio: { master_volume: 1, bgm: null },
  };
}
