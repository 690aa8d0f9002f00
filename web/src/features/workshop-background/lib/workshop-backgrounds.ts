// Background choices of the animated map scene behind several pages.
import { readStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";

export const WORKSHOP_BACKGROUNDS: readonly { label: string; value: string }[] = [
  { label: "Ancient 1", value: "ancient" },
  { label: "Ancient 2", value: "cs2_ancient_t" },
  { label: "Anubis 1", value: "anubis" },
  { label: "Anubis 2", value: "cs2_anubis_a" },
  { label: "Anubis 3", value: "cs2_anubis_ct" },
  { label: "Anubis 4", value: "cs2_anubis_water" },
  { label: "Apollo", value: "apollo" },
  { label: "Blacksite", value: "blacksite" },
  { label: "Cobblestone", value: "cbble" },
  { label: "Chlorine", value: "chlorine" },
  { label: "County", value: "county" },
  { label: "Engage", value: "engage" },
  { label: "Guard", value: "guard" },
  { label: "Inferno 1", value: "cs2_inferno_a" },
  { label: "Inferno 2", value: "cs2_inferno_caverna" },
  { label: "Mutiny", value: "mutiny" },
  { label: "Nuke 1", value: "nuke" },
  { label: "Nuke 2", value: "cs2_nuke_outside" },
  { label: "Overpass", value: "cs2_overpass_monster" },
  { label: "Sirocco 1", value: "sirocco" },
  { label: "Sirocco 2", value: "sirocco_night" },
  { label: "Swamp", value: "swamp" },
  { label: "Train", value: "cs2_train" },
  { label: "Vertigo", value: "vertigo" },
];

export const SOLID_BACKGROUND = "solid";
export const RANDOM_BACKGROUND = "";
export const BACKGROUND_CHANGED_EVENT = "cs2-quorvis:tarrow-background-changed";

const LISTED = new Set(WORKSHOP_BACKGROUNDS.map((b) => b.value));

export function isValidBackground(value: unknown): value is string {
  return typeof value === "string" && (value === RANDOM_BACKGROUND || value === SOLID_BACKGROUND || LISTED.has(value));
}

export function backgroundVideoUrl(value: string): string {
  return `/workshop/bg-${value}.webm`;
}

export function randomListedBackground(random: () => number = Math.random): string {
  return WORKSHOP_BACKGROUNDS[Math.floor(random() * WORKSHOP_BACKGROUNDS.length) % WORKSHOP_BACKGROUNDS.length].value;
}

export function readWorkshopBackground(): string {
  try {
    const settings = readStored(StorageKeys.workshopSettings);
    if (settings !== null) {
      const parsed = JSON.parse(settings) as { background?: unknown } | null;
      if (parsed && isValidBackground(parsed.background)) return parsed.background;
    }
    const legacy = readStored(StorageKeys.workshopBackgroundLegacy);
    if (legacy !== null && isValidBackground(legacy)) return legacy;
  } catch {
    return SOLID_BACKGROUND;
  }
  return SOLID_BACKGROUND;
}

export function setWorkshopBackground(value: unknown): void {
  if (!isValidBackground(value)) throw new Error("Unknown background");
  writeStored(StorageKeys.workshopSettings, JSON.stringify({ background: value }));
  window.dispatchEvent(new Event(BACKGROUND_CHANGED_EVENT));
}
