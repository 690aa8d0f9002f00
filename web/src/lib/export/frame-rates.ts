// Whether a set of sources may be frame-blended together, and the sharpening amount.
export function itemFrameRate(item: Record<string, unknown> | null | undefined): number | null {
  if (!item) return null;
  const v = item.fps ?? item.frame_rate;
  if (v === null || v === undefined || v === "" || typeof v === "boolean") return null;
  const n = Number(v);
  return Number.isFinite(n) && n >= 1 ? n : null;
}

export interface FrameRateCompatibility {
  fpsValues: number[];
  primaryFps: number | null;
  hasUnknownFps: boolean;
  hasMixedFrameRates: boolean;
  compatible: boolean;
}

export function frameRateCompatibility(items: (Record<string, unknown> | null | undefined)[]): FrameRateCompatibility {
  const rates = items.map(itemFrameRate);
  const fpsValues = rates.filter((r): r is number => r !== null);
  const hasUnknownFps = rates.some((r) => r === null);
  const hasMixedFrameRates = fpsValues.length > 1 && Math.max(...fpsValues) - Math.min(...fpsValues) > 0.5;
  return {
    fpsValues,
    primaryFps: fpsValues[0] ?? null,
    hasUnknownFps,
    hasMixedFrameRates,
    compatible: items.length > 0 && !hasUnknownFps && !hasMixedFrameRates,
  };
}

const IMAGE_EXTENSIONS = [".png", ".jpg", ".jpeg", ".webp", ".bmp", ".gif", ".tiff"];

export function isImagePath(path: unknown): boolean {
  const lower = String(path ?? "").trim().toLowerCase();
  return IMAGE_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

export function normalizeSharpenAmount(value: unknown): number {
  if (value === null || value === undefined || value === "" || typeof value === "boolean") return 0.15;
  const n = Number(value);
  if (!Number.isFinite(n)) return 0.15;
  return Math.round(Math.min(0.3, Math.max(0.1, n)) * 100) / 100;
}
