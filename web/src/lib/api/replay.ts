// Answers of the 2D replay calls: the map transform and the smoke and fire tracks that come with
// a round's binary stream (in its metadata) or separately from `demo/replay/effects`. The
// stream's frames themselves are decoded by the binary replay reader.
import { asRecord, isRecord, listOf, optNumber, optText, recordOrNull, withKnownFields, type JsonObject } from "./narrow";

export interface MapTransform {
  pos_x?: number;
  pos_y?: number;
  scale?: number;
  lower_level_max_units?: number;
  rotate?: unknown;
  content_x?: number;
  content_y?: number;
  content_width?: number;
  content_height?: number;
  revision?: number;   // the map frame's revision: it grows as demos of the map are analysed
  [key: string]: unknown;
}

export function readMapTransform(v: unknown): MapTransform | null {
  return withKnownFields<MapTransform>(v, {
    pos_x: optNumber,
    pos_y: optNumber,
    scale: optNumber,
    lower_level_max_units: optNumber,
    content_x: optNumber,
    content_y: optNumber,
    content_width: optNumber,
    content_height: optNumber,
  });
}

// One cell of a smoke or fire area: x, y, z and an optional intensity.
export type EffectCell = [number, number, number, number?];

export interface EffectSample {
  tick: number;
  cell_size?: number;
  cells: EffectCell[];
  detonation_pos?: unknown;
  detonation?: unknown;
}

export interface EffectTrack {
  id?: string;
  type?: string;
  side?: string;
  entity_id?: unknown;
  start_tick?: number;
  end_tick?: number;
  cell_size?: number;
  stable_origin?: unknown;
  samples?: EffectSample[];
}

// Which area kinds the backend could compute; false means "not available", absent "unknown".
export interface EffectCapabilities {
  smoke_voxels?: boolean;
  inferno_cells?: boolean;
  [key: string]: unknown;
}

function readCell(v: unknown): EffectCell | null {
  if (!Array.isArray(v) || v.length < 3) return null;
  const [x, y, z, intensity] = v;
  if (typeof x !== "number" || typeof y !== "number" || typeof z !== "number") return null;
  return typeof intensity === "number" ? [x, y, z, intensity] : [x, y, z];
}

function readSample(v: unknown): EffectSample | null {
  if (!isRecord(v)) return null;
  const tick = optNumber(v.tick);
  if (tick === undefined) return null;
  const sample: EffectSample = { tick, cells: listOf(v.cells, readCell) };
  const size = optNumber(v.cell_size);
  if (size !== undefined) sample.cell_size = size;
  if ("detonation_pos" in v) sample.detonation_pos = v.detonation_pos;
  if ("detonation" in v) sample.detonation = v.detonation;
  return sample;
}

export function readEffectTrack(v: unknown): EffectTrack | null {
  if (!isRecord(v)) return null;
  const track: EffectTrack = {};
  for (const k of ["id", "type", "side"] as const) {
    const t = optText(v[k]);
    if (t !== undefined) track[k] = t;
  }
  for (const k of ["start_tick", "end_tick", "cell_size"] as const) {
    const n = optNumber(v[k]);
    if (n !== undefined) track[k] = n;
  }
  if ("entity_id" in v) track.entity_id = v.entity_id;
  if ("stable_origin" in v) track.stable_origin = v.stable_origin;
  if (Array.isArray(v.samples)) track.samples = listOf(v.samples, readSample);
  return track;
}

export const readEffectTracks = (v: unknown): EffectTrack[] => listOf(v, readEffectTrack);

export function readEffectCapabilities(v: unknown): EffectCapabilities | null {
  return withKnownFields<EffectCapabilities>(v, { smoke_voxels: (x) => (typeof x === "boolean" ? x : undefined), inferno_cells: (x) => (typeof x === "boolean" ? x : undefined) });
}

export interface ReplayEffectsAnswer {
  effect_tracks: EffectTrack[];
  effect_capabilities: EffectCapabilities | null;
  effect_warnings: unknown[];
}

export function readReplayEffects(v: unknown): ReplayEffectsAnswer {
  const o = asRecord(v);
  return {
    effect_tracks: readEffectTracks(o.effect_tracks),
    effect_capabilities: readEffectCapabilities(o.effect_capabilities),
    effect_warnings: Array.isArray(o.effect_warnings) ? o.effect_warnings : [],
  };
}

// The replay's side data (in the binary stream's metadata, or a JSON answer): transform, area
// tracks, their state and where the backend took the frames from.
export interface ReplaySideData extends ReplayEffectsAnswer {
  map_transform: MapTransform | null;
  fps: number | undefined;
  effects_pending: boolean;
  demo_fingerprint: string | null;
  cache: JsonObject | null;
  protocol: unknown;
}

export function readReplaySideData(v: unknown): ReplaySideData {
  const o = asRecord(v);
  return {
    ...readReplayEffects(o),
    map_transform: readMapTransform(o.map_transform),
    fps: optNumber(o.fps),
    effects_pending: o.effects_pending === true,
    demo_fingerprint: optText(o.demo_fingerprint) ?? null,
    cache: recordOrNull(o.cache),
    protocol: o.protocol,
  };
}
