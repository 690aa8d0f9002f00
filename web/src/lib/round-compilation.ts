// The round death compilation: which rounds it records and their tick windows.
import type { JsonObject } from "./api/narrow";

export type PrepareResult = { ok: true; clip: JsonObject } | { ok: false; errorKey: string };

class RoundWindowError extends Error {
  constructor(readonly key: string) {
    super(key);
  }
}

const wholeNumber = (v: unknown): number | null => {
  if (typeof v === "boolean" || v === "" || v === null || v === undefined) return null;
  const n = Number(v);
  return Number.isInteger(n) ? n : null;
};

export function normalizeRoundList(list: unknown, max = 64): number[] {
  const limit = Math.min(64, Math.max(1, Math.floor(Number(max)) || 64));
  if (!Array.isArray(list) || !list.length) return [];
  const out = new Set<number>();
  for (const v of list) {
    const n = wholeNumber(v);
    if (n !== null && n >= 1 && n <= limit) out.add(n);
  }
  return [...out].sort((a, b) => a - b);
}

const tickOrNull = (v: unknown): number | null | undefined => {
  if (v === null || v === undefined) return null;
  const n = wholeNumber(v);
  return n !== null && n >= 0 ? n : undefined;
};

export function parseRoundWindows(clip: JsonObject): JsonObject[] {
  const source = Array.isArray(clip.round_facts) && clip.round_facts.length ? clip.round_facts : clip.freeze_to_death_round_windows;
  if (!Array.isArray(source) || !source.length) throw new RoundWindowError("ftd.errorNoWindows");
  const seen = new Set<number>();
  const out = source.map((entry) => {
    if (!entry || typeof entry !== "object" || Array.isArray(entry)) throw new RoundWindowError("ftd.errorNoWindows");
    const e = entry as JsonObject;
    const round = wholeNumber(e.round);
    if (round === null || round < 1 || seen.has(round)) throw new RoundWindowError("ftd.errorNoWindows");
    seen.add(round);
    const freeze = tickOrNull(e.freeze_end_tick);
    if (freeze === null || freeze === undefined) throw new RoundWindowError("ftd.errorNoWindows");
    const window: JsonObject = { round, freeze_end_tick: freeze };
    for (const k of ["round_start_tick", "round_end_tick", "death_tick"]) {
      const v = tickOrNull(e[k]);
      if (v === undefined) throw new RoundWindowError("ftd.errorNoWindows");
      window[k] = v;
    }
    return window;
  });
  return out.sort((a, b) => (a.round as number) - (b.round as number));
}

export function filterRoundWindows(clip: JsonObject, windows: JsonObject[]): JsonObject[] {
  if (!("freeze_to_death_round_filter" in clip) || clip.freeze_to_death_round_filter === undefined) return windows;
  const filter = clip.freeze_to_death_round_filter;
  if (!Array.isArray(filter) || !filter.length) throw new RoundWindowError("ftd.errorNeedsRound");
  const wanted = new Set(normalizeRoundList(filter));
  const picked = windows.filter((w) => wanted.has(w.round as number));
  if (!picked.length) throw new RoundWindowError("ftd.errorNoIntersect");
  return picked;
}

const newUid = () => globalThis.crypto?.randomUUID?.() ?? `cc_${Date.now()}_${Math.random().toString(36).slice(2, 11).padEnd(9, "0")}`;

const DROPPED = ["source_ticks", "source_rounds", "source_round_ends", "fixed_segment_pacing", "kill_ticks", "death_ticks", "death_tick", "clip_min_tick", "clip_max_tick", "freeze_to_death_round_windows"];

export function prepareRoundCompilationForQueue(clip: JsonObject, rounds: unknown): PrepareResult {
  if (!(clip.category === "compilation" && clip.compilation_kind === "freeze_to_death")) return { ok: true, clip: { ...clip } };
  const picked = normalizeRoundList(rounds, 64);
  if (!picked.length) return { ok: false, errorKey: "ftd.errorNeedsRound" };
  try {
    const windows = parseRoundWindows(clip);
    const filtered = filterRoundWindows({ ...clip, freeze_to_death_round_filter: picked }, windows);
    const next: JsonObject = { ...clip };
    for (const k of DROPPED) delete next[k];
    next.round = filtered[0].round;
    next.round_facts = windows;
    if (clip.freeze_to_death_round_windows !== undefined) next.freeze_to_death_round_windows = clip.freeze_to_death_round_windows;
    next.freeze_to_death_round_filter = picked;
    next.client_clip_uid = newUid();
    return { ok: true, clip: next };
  } catch (error) {
    return { ok: false, errorKey: error instanceof RoundWindowError ? error.key : "ftd.errorNoWindows" };
  }
}
