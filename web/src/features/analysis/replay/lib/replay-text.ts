// Text clean-up shared by the replay reader and the team panels.
const EMPTY_WORDS = new Set(["nan", "nat", "none", "null", "undefined"]);

export function cleanText(value: unknown): string {
  if (value === null || value === undefined) return "";
  const text = String(value).trim();
  return text === "" || EMPTY_WORDS.has(text.toLowerCase()) ? "" : text;
}

// Weapon names: also without a leading "weapon_"; a bare number is no name.
export function cleanWeaponText(value: unknown, dropNumbers = true): string {
  const text = cleanText(value).replace(/^weapon_/i, "");
  if (dropNumbers && /^-?\d+(\.\d+)?$/.test(text)) return "";
  return text;
}

const UTILITY_OR_MELEE = ["knife", "bayonet", "smoke", "flash", "hegrenade", "molotov", "incendiary", "incgrenade", "decoy", "taser", "c4", "defuser", "healthshot"];

export function isUtilityOrMelee(entry: string): boolean {
  const t = entry.toLowerCase().replace(/[-\s]/g, "");
  return UTILITY_OR_MELEE.some((w) => t.includes(w));
}

export const isKnifeName = (entry: string) => /knife|bayonet|karambit/i.test(entry);
