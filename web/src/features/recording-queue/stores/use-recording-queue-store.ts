// The recording queue: clips collected on the analysis page waiting for one batch recording,
// the session's global pacing, the saved preset pacing and per-item overrides. In memory only.
import { create } from "zustand";
import { clampPacing, isKillerPovEligible, isPlainObject, isVictimPovEligible, RESET_KEPT_KEYS, type Pacing } from "../lib/pacing";

export interface QueueItem {
  id: string;
  clientClipUid: string;
  clipData: Record<string, unknown>;
  demoFilename?: string;
  demoPath?: string;
  targetPlayer?: string;
  targetPlayerUserId?: unknown;
  targetSteamId?: string | null;
  matchMeta?: Record<string, unknown> | null;
  clipId?: unknown;
  demoHasPlayerKeyboardInput?: boolean | null;
  sourceClientClipUid?: string;
  freezeToDeathQueueRounds?: number[];
  pacing_override?: Pacing;
  [key: string]: unknown;
}

export interface NewQueueItem {
  id?: string;
  clientClipUid?: string;
  clipData: Record<string, unknown>;
  [key: string]: unknown;
}

export interface RecordingQueueState {
  queue: QueueItem[];
  batchRecording: boolean;
  mergeTimelineClipsEnabled: boolean;
  presetPacing: Pacing;
  globalPacing: Pacing;
  globalPacingLoaded: boolean;
  applyConfigPacing: (pacing: Record<string, unknown>) => void;
  addToQueue: (items: NewQueueItem | NewQueueItem[]) => void;
  removeFromQueue: (id: string) => void;
  removeByClientClipUid: (uid: string) => void;
  reorderQueue: (from: number, to: number) => void;
  clearQueue: () => void;
  updateItemPacing: (id: string, patch: unknown) => void;
  clearItemPacingKeys: (id: string, keys: unknown) => void;
  setGlobalPacing: (patch: unknown) => void;
  setPresetPacing: (patch: unknown) => void;
  setMergeTimelineClips: (flag: unknown) => void;
  resetGlobalPacing: () => void;
  resetPresetPacing: () => void;
  hydrateGlobalPacing: (pacing: unknown) => void;
  hydratePresetPacing: (pacing: unknown) => void;
  toggleVictimPovForAllHighlightsInQueue: () => void;
  toggleKillerPovForAllEligibleInQueue: () => void;
}

export function queueItemUid(item: { clientClipUid?: string; demoFilename?: string; clipId?: unknown }): string {
  return item.clientClipUid || `legacy:${item.demoFilename ?? ""}:${String(item.clipId ?? "")}`;
}

function newItemId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  return uuid ?? `q_${Date.now()}_${Math.random().toString(36).slice(2, 9).padEnd(7, "0")}`;
}

function prepareItem(raw: NewQueueItem, global: Pacing): QueueItem {
  const item = {
    ...raw,
    id: raw.id || newItemId(),
    clientClipUid: raw.clientClipUid || String(raw.clipData?.client_clip_uid ?? ""),
    clipData: raw.clipData,
  } as QueueItem;
  if (raw.pacing_override !== undefined) item.pacing_override = clampPacing(raw.pacing_override);
  const V = global.default_victim_pov === true;
  const K = global.default_killer_pov === true;
  const I = global.default_pov_interleaved === true;
  if (!V && !K && !I) return item;
  const override: Pacing = { ...(isPlainObject(item.pacing_override) ? item.pacing_override : {}) };
  const victim = isVictimPovEligible(item.clipData);
  const killer = isKillerPovEligible(item.clipData);
  let changed = false;
  if (V && victim) (override.victim_pov = true), (changed = true);
  if (K && killer) (override.killer_pov = true), (changed = true);
  if (I && (victim || killer)) (override.pov_interleaved = true), (changed = true);
  return changed ? { ...item, pacing_override: override } : item;
}

function keepResetKeys(pacing: Pacing): Pacing {
  const out: Pacing = {};
  for (const k of RESET_KEPT_KEYS) if (k in pacing) out[k] = pacing[k];
  return out;
}

export const useRecordingQueueStore = create<RecordingQueueState>((set, get) => {
  const bulkToggle = (eligible: (clip: Record<string, unknown>) => boolean, flag: "victim_pov" | "killer_pov") => {
    const queue = get().queue;
    const targets = queue.filter((i) => eligible(i.clipData));
    if (!targets.length) return;
    const value = !targets.every((i) => i.pacing_override?.[flag] === true);
    set({ queue: queue.map((i) => (eligible(i.clipData) ? { ...i, pacing_override: { ...(i.pacing_override ?? {}), [flag]: value } } : i)) });
  };
  return {
    queue: [],
    batchRecording: false,
    mergeTimelineClipsEnabled: false,
    presetPacing: {},
    globalPacing: {},
    globalPacingLoaded: false,
    // The preset pacing follows every configuration load; the run's global pacing is taken
    // only from the first one, later changes belong to the queue page.
    applyConfigPacing: (pacing) => {
      if (get().globalPacingLoaded) set({ presetPacing: clampPacing(pacing) });
      else set({ presetPacing: clampPacing(pacing), globalPacing: clampPacing(pacing), globalPacingLoaded: true });
    },
    addToQueue: (items) => {
      const list = Array.isArray(items) ? items : [items];
      const global = get().globalPacing;
      set({ queue: [...get().queue, ...list.map((i) => prepareItem(i, global))] });
    },
    removeFromQueue: (id) => set({ queue: get().queue.filter((i) => i.id !== id) }),
    removeByClientClipUid: (uid) => set({ queue: get().queue.filter((i) => queueItemUid(i) !== uid && i.sourceClientClipUid !== uid) }),
    reorderQueue: (from, to) => {
      const queue = get().queue;
      const n = queue.length;
      if (n <= 1) return;
      const a = Math.floor(from);
      const b = Math.floor(to);
      if (!Number.isFinite(a) || !Number.isFinite(b) || a < 0 || b < 0 || a >= n || b >= n || a === b) return;
      const next = [...queue];
      const [moved] = next.splice(a, 1);
      next.splice(b, 0, moved);
      set({ queue: next });
    },
    clearQueue: () => set({ queue: [] }),
    updateItemPacing: (id, patch) => {
      if (!id || !isPlainObject(patch)) return;
      set({ queue: get().queue.map((i) => (i.id === id ? { ...i, pacing_override: clampPacing({ ...(i.pacing_override ?? {}), ...patch }) } : i)) });
    },
    clearItemPacingKeys: (id, keys) => {
      if (!id || !Array.isArray(keys) || !keys.length) return;
      set({
        queue: get().queue.map((i) => {
          if (i.id !== id || !isPlainObject(i.pacing_override)) return i;
          const override = { ...i.pacing_override };
          for (const k of keys) delete override[String(k)];
          return { ...i, pacing_override: override };
        }),
      });
    },
    setGlobalPacing: (patch) => {
      if (isPlainObject(patch)) set({ globalPacing: clampPacing({ ...get().globalPacing, ...patch }) });
    },
    setPresetPacing: (patch) => {
      if (isPlainObject(patch)) set({ presetPacing: clampPacing({ ...get().presetPacing, ...patch }) });
    },
    setMergeTimelineClips: (flag) => set({ mergeTimelineClipsEnabled: Boolean(flag) }),
    resetGlobalPacing: () => set({ globalPacing: keepResetKeys(get().globalPacing) }),
    resetPresetPacing: () => set({ presetPacing: keepResetKeys(get().presetPacing) }),
    hydrateGlobalPacing: (pacing) => set({ globalPacing: clampPacing(pacing) }),
    hydratePresetPacing: (pacing) => set({ presetPacing: clampPacing(pacing) }),
    toggleVictimPovForAllHighlightsInQueue: () => bulkToggle(isVictimPovEligible, "victim_pov"),
    toggleKillerPovForAllEligibleInQueue: () => bulkToggle(isKillerPovEligible, "killer_pov"),
  };
});
