// Skybox, map material and weather choices of a recording, and the skybox catalogue order.
export const BUILTIN_SKYBOX_ORDER = ["chroma_green", "chroma_blue", "cartoon", ...Array.from({ length: 10 }, (_, i) => `cartoon${i + 1}`)];
export const SOLID_COLOR_SKYBOXES = ["chroma_blue", "chroma_green"];
const BUILTIN = new Set(["default", ...BUILTIN_SKYBOX_ORDER]);
const CUSTOM = /^custom:[0-9a-f]{32}$/;

export type MapMaterial = "default" | "waxed_reflection";
export type WeatherEffect = "default" | "rain" | "snow" | "storm";
export type MapAppearance = "default" | "waxed_reflection" | "rain" | "snow" | "storm";
export const MAP_APPEARANCES: MapAppearance[] = ["default", "waxed_reflection", "rain", "snow", "storm"];
export const WEATHER_EFFECTS: WeatherEffect[] = ["default", "rain", "snow", "storm"];
export const MAP_APPEARANCE_LABEL_KEYS: Record<MapAppearance, string> = {
  default: "record.mapMaterialDefault",
  waxed_reflection: "record.mapMaterialWaxedReflection",
  rain: "record.weatherEffectRain",
  snow: "record.weatherEffectSnow",
  storm: "record.weatherEffectStorm",
};

export const SKYBOX_LABEL_KEYS: Record<string, string> = {
  default: "record.skyboxDefault",
  chroma_green: "record.skyboxChromaGreen",
  chroma_blue: "record.skyboxChromaBlue",
  cartoon3: "record.skyboxCartoon3",
};

export const isValidSkybox = (id: unknown): id is string => typeof id === "string" && (BUILTIN.has(id) || CUSTOM.test(id));
export const normalizeSkybox = (id: unknown): string => (isValidSkybox(id) ? id : "default");
export const isCustomSkybox = (id: unknown): boolean => typeof id === "string" && CUSTOM.test(id);

export function normalizeMapMaterial(value: unknown): MapMaterial {
  return typeof value === "string" && value.trim().toLowerCase() === "waxed_reflection" ? "waxed_reflection" : "default";
}

export function normalizeWeatherEffect(value: unknown): WeatherEffect {
  const v = typeof value === "string" ? value.trim().toLowerCase() : "";
  return v === "rain" || v === "snow" || v === "storm" ? v : "default";
}

export const isLegacyRainMaterial = (value: unknown) => typeof value === "string" && value.trim().toLowerCase() === "rain_puddles";

export function combinedMapAppearance(material: unknown, weather: unknown): MapAppearance {
  const w = normalizeWeatherEffect(weather);
  if (w !== "default") return w;
  return normalizeMapMaterial(material) === "waxed_reflection" ? "waxed_reflection" : "default";
}

export interface MapAppearanceSetters {
  onRecordingMapMaterialChange: (m: MapMaterial) => void;
  onRecordingWeatherEffectChange: (w: WeatherEffect) => void;
  onRecordingSkyboxChange: (id: string) => void;
}

export function mapAppearanceParts(choice: unknown): { material: MapMaterial; weather: WeatherEffect } {
  if (choice === "rain" || choice === "storm" || choice === "snow") return { material: "default", weather: choice };
  if (choice === "waxed_reflection") return { material: "waxed_reflection", weather: "default" };
  return { material: "default", weather: "default" };
}

// A weather effect replaces a chosen skybox.
export function applyMapAppearance(choice: unknown, setters: MapAppearanceSetters): void {
  const { material, weather } = mapAppearanceParts(choice);
  setters.onRecordingMapMaterialChange(material);
  setters.onRecordingWeatherEffectChange(weather);
  if (weather !== "default") setters.onRecordingSkyboxChange("default");
}

export interface SkyboxItem {
  id: string;
  source?: "builtin" | "custom" | string;
  available?: boolean;
  display_name?: string;
  preview_url?: string;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function sortSkyboxes<T extends { id: string }>(items: T[]): T[] {
  const rank = (id: string) => {
    const i = BUILTIN_SKYBOX_ORDER.indexOf(id);
    return i === -1 ? BUILTIN_SKYBOX_ORDER.length : i;
  };
  return [...items].sort((a, b) => rank(a.id) - rank(b.id) || (rank(a.id) === BUILTIN_SKYBOX_ORDER.length ? collator.compare(a.id, b.id) : 0));
}

export function builtinSkyboxOptions(items: SkyboxItem[]): string[] {
  const available = sortSkyboxes(items.filter((i) => i.source === "builtin" && i.available !== false && i.id !== "default")).map((i) => i.id);
  return available.length ? available : [...BUILTIN_SKYBOX_ORDER];
}

export function groupSkyboxes(ids: string[]): { solidColor: string[]; standard: string[] } {
  return {
    solidColor: SOLID_COLOR_SKYBOXES.filter((id) => ids.includes(id)),
    standard: ids.filter((id) => !SOLID_COLOR_SKYBOXES.includes(id)),
  };
}

export function customSkyboxes(items: SkyboxItem[]): SkyboxItem[] {
  return items.filter((i) => i.source === "custom" && i.available !== false && isCustomSkybox(i.id));
}

export function skyboxPreviewUrl(id: string, items: SkyboxItem[]): string | null {
  const url = items.find((i) => i.id === id)?.preview_url;
  if (typeof url === "string" && url.trim()) return url.trim();
  if (id !== "default" && BUILTIN.has(id)) return `/skyboxes/${id}.webp`;
  return null;
}

export function skyboxDisplayName(id: string, displayName: unknown, t: (key: string) => string): string {
  if (SKYBOX_LABEL_KEYS[id]) return t(SKYBOX_LABEL_KEYS[id]);
  if (typeof displayName === "string" && displayName.trim()) return displayName;
  const cartoon = /^cartoon(\d*)$/.exec(id);
  if (cartoon) return cartoon[1] ? `Cartoon ${cartoon[1]}` : "Cartoon";
  return id;
}
