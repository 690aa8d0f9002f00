// Which kill-feed icon stands for a weapon: "/hud-death-notice/{stem}.svg".
import { itemByModel, resolveItemModel } from "../../../../lib/items/weapon-catalog";

export const KILL_ICON_STEMS = [
  "breachcharge_projectile", "knife_survival_bowie", "knife_gypsy_jackknife", "m4a1_silencer_off", "m4a1_silencer", "m4a1_s",
  "usp_silencer_off", "usp_silencer", "usp_s", "knife_m9_bayonet", "knife_butterfly", "knife_falchion", "knife_stiletto",
  "knife_skeleton", "knife_widowmaker", "knife_karambit", "knife_outdoor", "knife_tactical", "knife_canis", "knife_ursus",
  "knife_cord", "knife_push", "knife_bowie", "knife_flip", "knife_gut", "knife_css", "frag_grenade", "smokegrenade", "hegrenade",
  "incgrenade", "flashbang", "hkp2000", "scar20", "sg556", "ssg08", "galilar", "sawedoff", "fiveseven", "revolver", "ump45",
  "mp5sd", "mac_10", "mac10", "tec9", "bizon", "p2000", "p250", "cz75a", "deagle", "elite", "famas", "glock", "g3sg1", "m249",
  "mag7", "molotov", "negev", "nova", "p90", "mp7", "mp9", "aug", "awp", "ak47", "m4a1", "xm1014", "decoy", "taser", "c4",
  "breachcharge", "tagrenade", "bayonet", "knife",
] as const;

const ALIASES: Record<string, string> = {
  mac_10: "mac10",
  knife_ct: "knife",
  planted_c4: "c4",
  defuse_kit: "defuser",
  world: "suicide",
  knife_kukri: "knife",
  m4a1_s: "m4a1_silencer",
  usp_s: "usp_silencer",
};

const ORDERED = [...KILL_ICON_STEMS].sort((a, b) => b.length - a.length || (a < b ? -1 : a > b ? 1 : 0));

// `fallback` null: no fallback, an empty result when nothing matches.
export function killIconStem(weaponKey: unknown, weaponName: unknown, fallback: string | null = "ak47"): string {
  const text = `${weaponKey ?? ""} ${weaponName ?? ""}`
    .trim()
    .toLowerCase()
    .replace(/-|\s+/g, "_")
    .replace(/_+/g, "_");
  if (!text) return fallback ?? "";
  if (ALIASES[text]) return ALIASES[text];
  const model = resolveItemModel(weaponKey, weaponName);
  const stem = model ? itemByModel(model)?.hud_stem : undefined;
  if (stem) return stem;
  const bare = text.replace(/_/g, "");
  for (const s of ORDERED) {
    const hit =
      text.includes(s) ||
      bare.includes(s.replace(/_/g, "")) ||
      (s.startsWith("knife_") && [s.slice(6), s.slice(6).replace(/_/g, "")].some((rest) => text === rest || text.endsWith(`_${rest}`)));
    if (hit) return ALIASES[s] ?? s;
  }
  return fallback ?? "";
}
