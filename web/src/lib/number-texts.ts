// Numbers as the interface writes them: file sizes, minute:second durations and demo lengths.
import type { TranslateFn } from "./i18n/translate";

const BYTE_UNITS = ["B", "KiB", "MiB", "GiB"] as const;
export type ByteUnit = (typeof BYTE_UNITS)[number];

// A byte count in the largest binary unit (steps of 1024, up to GiB) it fills at least once,
// named as the unit it is counted in.
export function inByteUnits(bytes: number): { value: number; unit: ByteUnit } {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return { value, unit: BYTE_UNITS[unit] };
}

// Bytes in B, KiB, MiB or GiB; anything but a size of zero or more reads "—".
export function fileSizeText(size: unknown): string {
  const n = typeof size === "number" ? size : Number.NaN;
  if (!Number.isFinite(n) || n < 0) return "—";
  const { value, unit } = inByteUnits(n);
  if (unit === "B") return `${n} B`;
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${unit}`;
}

// Whole seconds as mm:ss (rounded; a missing or negative value reads 00:00).
export const mmss = (seconds: unknown) => {
  const s = Math.max(0, Math.round(Number(seconds) || 0));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
};

// A demo's length from its minutes: whole minutes, or seconds when it is shorter than one.
export function demoLengthText(minutes: number, t: TranslateFn): string {
  const seconds = Math.round(Math.max(0, minutes) * 60);
  return seconds < 60 ? t("analysis.ws.seconds", { n: seconds }) : t("analysis.ws.minutes", { n: Math.round(minutes) });
}
