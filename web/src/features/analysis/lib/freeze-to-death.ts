import type { ClipRecord } from "../../../lib/api/analysis";

// Round choices of the freeze-to-death compilation.
export function clampTotalRounds(total: unknown): number {
  if (total === null || total === undefined || total === "") return 24;
  const n = Number(total);
  if (!Number.isFinite(n)) return 24;
  return Math.min(64, Math.max(1, Math.floor(n)));
}

// null: every round; a list: its distinct whole rounds within 1..total; anything else: none.
export function normalizeFreezeFilter(filter: unknown, totalRounds: number): number[] {
  if (filter === null) return Array.from({ length: totalRounds }, (_, i) => i + 1);
  if (!Array.isArray(filter) || filter.length === 0) return [];
  const picked = new Set<number>();
  for (const v of filter) {
    if (typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= totalRounds) picked.add(v);
  }
  return [...picked].sort((a, b) => a - b);
}

export function isFreezeToDeathClip(clip: ClipRecord): boolean {
  return clip.category === "compilation" && clip.compilation_kind === "freeze_to_death";
}

export function freezeClipOf(clips: ClipRecord[] | null | undefined): ClipRecord | undefined {
  return clips?.find(isFreezeToDeathClip);
}
