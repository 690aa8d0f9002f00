// The number field's draft rules: a valid number passes on at once; an empty text (or,
// with clamp on blur, an out-of-range one) stays a draft until the field is left.
export interface NumberRange {
  min?: number;
  max?: number;
  clampOnBlur?: boolean;
}

export function clamp(value: number, min?: number, max?: number): number {
  let v = value;
  if (typeof min === "number" && v < min) v = min;
  if (typeof max === "number" && v > max) v = max;
  return v;
}

const parse = (text: string) => (text.trim() === "" ? NaN : Number(text));
const inRange = (v: number, { min, max }: NumberRange) => (min === undefined || v >= min) && (max === undefined || v <= max);

// What typing gives: the value to pass on now, or null to keep the draft only.
export function typedValue(text: string, range: NumberRange): number | null {
  const v = parse(text);
  if (!Number.isFinite(v)) return null;
  if (range.clampOnBlur && !inRange(v, range)) return null;
  return v;
}

// What leaving the field gives: the first finite value of typed text, default, current,
// minimum and 0, limited to the range.
export function committedValue(text: string, range: NumberRange, fallback: { defaultValue?: number; current?: number }): number {
  const candidates = [parse(text), fallback.defaultValue, fallback.current, range.min, 0];
  const first = candidates.find((c): c is number => typeof c === "number" && Number.isFinite(c)) ?? 0;
  return clamp(first, range.min, range.max);
}

export function sliderPercent(value: number, min: number, max: number): number {
  if (!(max > min)) return 0;
  return ((clamp(value, min, max) - min) / (max - min)) * 100;
}
