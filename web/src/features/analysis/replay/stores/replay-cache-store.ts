// One interface-wide store of loaded round replays (shared by the 2D replay and the
// heatmaps), the per-map replay camera and the "suspend playback" signal.
import { create } from "zustand";
import { finiteOr } from "../../../../lib/numbers";
import type { JsonObject } from "../../../../lib/api/narrow";
import type { EffectCapabilities, EffectTrack, MapTransform } from "../../../../lib/api/replay";
import type { ReplayFrames, ReplayResult } from "../lib/binary-replay";
import { fetchReplayBinary, fetchReplayEffects, type ReplayRequestBody } from "../api/fetch-replay";

export const MAX_READY_ENTRIES = 64;
export const MAX_CACHE_BYTES = 157_286_400;

export type ReplaySource = "memory" | "disk" | "binary" | "parsed";

export interface ReplayCamera {
  fitScale: number;
  userZoom: number;
  offsetX: number;
  offsetY: number;
}

export interface ReplayEntry {
  status: "loading" | "ready" | "error";
  promise: Promise<LoadedReplay> | null;
  frames: ReplayFrames | null;
  effectTracks: EffectTrack[] | null;
  effectCapabilities: EffectCapabilities | null;
  mapTransform: MapTransform | null;
  fps: number | null;
  error: string | null;
  source: ReplaySource | null;
  cache: JsonObject | null;
  demoFingerprint: string | null;
  createdAt: number;
  lastAccessAt: number;
  sizeBytes: number;
}

// A loaded round: the stream's frames with their side data.
export type LoadedReplay = ReplayResult;

export type ReplayStatus =
  | { source: ReplaySource; cache: JsonObject | null }
  | { source: "loading"; shared: true }
  | { source: "parsed" | "effects_loading"; shared: false };

export interface EnsureCallbacks {
  onStatus?: (status: ReplayStatus) => void;
  onEffects?: (merged: LoadedReplay) => void;
}

interface ReplayCacheState {
  entries: Map<string, ReplayEntry>;
  activeKey: string | null;
  camerasByMap: Map<string, ReplayCamera>;
  playbackSuspendEpoch: number;
  ensureReplay: (key: string, body: ReplayRequestBody, callbacks?: EnsureCallbacks) => Promise<LoadedReplay>;
  getEntry: (key: string) => ReplayEntry | null;
  touch: (key: string) => void;
  evictIfNeeded: () => void;
  getCamera: (mapName: string) => ReplayCamera | null;
  setCamera: (mapName: string, camera: Partial<ReplayCamera>) => void;
  requestSuspendPlayback: () => void;
}

export function replayCacheKey(parts: {
  fingerprint?: string | null;
  path?: string | null;
  round: number | string;
  startTick: number;
  endTick: number;
  fps: number;
  transformVersion?: number;
}): string {
  const id = parts.fingerprint || parts.path || "unknown";
  return [id, "v13", `r${parts.round}`, `t${parts.startTick}-${parts.endTick}`, `f${parts.fps}`, `tv${parts.transformVersion ?? 1}`].join("|");
}

function emptyEntry(status: "loading" | "error", now: number, extra: Partial<ReplayEntry> = {}): ReplayEntry {
  return {
    status,
    promise: null,
    frames: null,
    effectTracks: null,
    effectCapabilities: null,
    mapTransform: null,
    fps: null,
    error: null,
    source: null,
    cache: null,
    demoFingerprint: null,
    createdAt: now,
    lastAccessAt: now,
    sizeBytes: 0,
    ...extra,
  };
}

export function sourceOfCache(cache: JsonObject | null | undefined): ReplaySource {
  const frames = cache?.frames;
  if (frames === "memory_hit") return "memory";
  if (frames === "disk_hit" || frames === "parquet_hit") return "disk";
  if (frames === "parquet_binary_hit") return "binary";
  return "parsed";
}

function jsonLength(value: unknown): number | null {
  try {
    const text = JSON.stringify(value);
    return typeof text === "string" ? text.length : null;
  } catch {
    return null;
  }
}

// Comparable size estimate: the stream's byte length plus the JSON of the side data, or the
// JSON of everything for replays that came as plain objects.
export function estimateReplaySize(frames: ReplayFrames, effectTracks: unknown[], mapTransform: unknown): number {
  const bytes = frames.binaryByteLength;
  if (typeof bytes === "number" && bytes > 0) {
    const side = jsonLength({ effectTracks, mapTransform });
    return side === null ? bytes : bytes + 2 * side;
  }
  const all = jsonLength({ frames, effectTracks, mapTransform });
  return all === null ? 0 : 2 * all;
}

function errorText(error: unknown): string {
  const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
  if (typeof detail === "string" && detail) return detail;
  const message = (error as { message?: unknown })?.message;
  if (typeof message === "string" && message) return message;
  return "2D 回放加载失败";
}

export const useReplayCacheStore = create<ReplayCacheState>((set, get) => {
  const putEntry = (key: string, entry: ReplayEntry, active: boolean) =>
    set((s) => {
      const entries = new Map(s.entries);
      entries.set(key, entry);
      return active ? { entries, activeKey: key } : { entries };
    });

  return {
    entries: new Map(),
    activeKey: null,
    camerasByMap: new Map(),
    playbackSuspendEpoch: 0,

    ensureReplay(key, body, callbacks = {}) {
      const existing = get().entries.get(key);
      if (existing?.status === "ready" && existing.frames) {
        get().touch(key);
        callbacks.onStatus?.({ source: existing.source ?? "memory", cache: existing.cache });
        return Promise.resolve({
          frames: existing.frames,
          map_transform: existing.mapTransform,
          fps: existing.fps ?? 32,
          effect_tracks: existing.effectTracks ?? [],
          effect_capabilities: existing.effectCapabilities,
          cache: existing.cache,
          demo_fingerprint: existing.demoFingerprint,
          effect_warnings: [],
          effects_pending: false,
          protocol: undefined,
        });
      }
      if (existing?.status === "loading" && existing.promise) {
        callbacks.onStatus?.({ source: "loading", shared: true });
        return existing.promise;
      }
      const now = Date.now();
      const promise = (async (): Promise<LoadedReplay> => {
        try {
          let result: ReplayResult = await fetchReplayBinary(body);
          if (result.effects_pending) {
            callbacks.onStatus?.({ source: "effects_loading", shared: false });
            const effects = await fetchReplayEffects(body);
            result = { ...result, ...effects, effects_pending: false, cache: { ...(result.cache ?? {}), effects: "sidecar_ready" } };
            callbacks.onEffects?.(result);
          }
          const { frames, map_transform: mapTransform, fps, effect_tracks: effectTracks, effect_capabilities: effectCapabilities, cache } = result;
          const source = sourceOfCache(cache);
          const done = Date.now();
          putEntry(
            key,
            {
              status: "ready",
              promise: null,
              frames,
              effectTracks,
              effectCapabilities,
              mapTransform,
              fps,
              error: null,
              source,
              cache,
              demoFingerprint: result.demo_fingerprint,
              createdAt: done,
              lastAccessAt: done,
              sizeBytes: estimateReplaySize(frames, effectTracks, mapTransform),
            },
            true,
          );
          get().evictIfNeeded();
          callbacks.onStatus?.({ source, cache });
          return result;
        } catch (error) {
          putEntry(key, emptyEntry("error", Date.now(), { error: errorText(error) }), false);
          throw error;
        }
      })();
      putEntry(key, emptyEntry("loading", now, { promise }), true);
      callbacks.onStatus?.({ source: "parsed", shared: false });
      return promise;
    },

    getEntry: (key) => get().entries.get(key) ?? null,

    touch(key) {
      const entry = get().entries.get(key);
      if (!entry) return;
      putEntry(key, { ...entry, lastAccessAt: Date.now() }, true);
    },

    evictIfNeeded() {
      const { entries, activeKey } = get();
      const ready = [...entries].filter(([, e]) => e.status === "ready").sort((a, b) => (a[1].lastAccessAt || 0) - (b[1].lastAccessAt || 0));
      let total = 0;
      for (const e of entries.values()) total += e.sizeBytes || 0;
      const next = new Map(entries);
      let remaining = ready.length;
      for (const [key, entry] of ready) {
        if (!(remaining > MAX_READY_ENTRIES || total > MAX_CACHE_BYTES)) break;
        remaining -= 1;
        if (key === activeKey) continue;
        next.delete(key);
        total -= entry.sizeBytes || 0;
      }
      if (next.size !== entries.size) set({ entries: next });
    },

    getCamera(mapName) {
      const name = String(mapName ?? "").trim().toLowerCase();
      if (!name) return null;
      return get().camerasByMap.get(name) ?? null;
    },

    setCamera(mapName, camera) {
      const name = String(mapName ?? "").trim().toLowerCase();
      if (!name) return;
      const nonZero = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v !== 0 ? v : 1);
      const cameras = new Map(get().camerasByMap);
      cameras.set(name, { fitScale: nonZero(camera.fitScale), userZoom: nonZero(camera.userZoom), offsetX: finiteOr(camera.offsetX, 0), offsetY: finiteOr(camera.offsetY, 0) });
      set({ camerasByMap: cameras });
    },

    requestSuspendPlayback: () => set((s) => ({ playbackSuspendEpoch: s.playbackSuspendEpoch + 1 })),
  };
});
