// The small number helpers every part of the interface uses.

// v limited to lo … hi (hi wins when the bounds cross).
export const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));

// v limited to lo … hi where lo wins when the bounds cross (a box larger than its frame
// keeps its start edge).
export const clampToStart = (v: number, lo: number, hi: number): number => Math.min(Math.max(v, lo), Math.max(lo, hi));

export const isFiniteNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// A finite number as it stands, else undefined (texts are not numbers here).
export const finiteNumber = (v: unknown): number | undefined => (isFiniteNumber(v) ? v : undefined);

// A finite number as it stands, else the fallback.
export const finiteOr = (v: unknown, fallback: number): number => (isFiniteNumber(v) ? v : fallback);

// A value read as a number (numeric texts count; blank texts, booleans and null do not), else
// the fallback.
export function numberOr(v: unknown, fallback: number): number {
  if (v === null || v === undefined || typeof v === "boolean" || (typeof v === "string" && !v.trim())) return fallback;
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

// The same as numberOr, with null for "not a number".
export const numberOrNull = (v: unknown): number | null => {
  const n = numberOr(v, Number.NaN);
  return Number.isNaN(n) ? null : n;
};
