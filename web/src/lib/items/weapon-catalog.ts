// Built-in weapon and item table: canonical model ids (the game's item class names without
// "weapon_"), definition indexes, English and Chinese display names and kill-feed icon stems.
// Names come from the project's item reference data; the aliases are ours.
export type ItemType = "weapon" | "melee" | "utility";

export interface ItemEntry {
  model: string;
  def: number;
  type: ItemType;
  name_en: string;
  name_zh: string;
  hud_stem: string;
}

const W = (model: string, def: number, name_en: string, name_zh: string, type: ItemType = "weapon", hud_stem = model): ItemEntry => ({
  model,
  def,
  type,
  name_en,
  name_zh,
  hud_stem,
});

export const ITEM_BASES: readonly ItemEntry[] = [
  W("deagle", 1, "Desert Eagle", "沙漠之鹰"),
  W("elite", 2, "Dual Berettas", "双持贝瑞塔"),
  W("fiveseven", 3, "Five-SeveN", "FN57"),
  W("glock", 4, "Glock-18", "格洛克 18 型"),
  W("ak47", 7, "AK-47", "AK-47"),
  W("aug", 8, "AUG", "AUG"),
  W("awp", 9, "AWP", "AWP"),
  W("famas", 10, "FAMAS", "法玛斯"),
  W("g3sg1", 11, "G3SG1", "G3SG1"),
  W("galilar", 13, "Galil AR", "加利尔 AR"),
  W("m249", 14, "M249", "M249"),
  W("m4a1", 16, "M4A4", "M4A4"),
  W("mac10", 17, "MAC-10", "MAC-10"),
  W("p90", 19, "P90", "P90"),
  W("mp5sd", 23, "MP5-SD", "MP5-SD"),
  W("ump45", 24, "UMP-45", "UMP-45"),
  W("xm1014", 25, "XM1014", "XM1014"),
  W("bizon", 26, "PP-Bizon", "PP-野牛"),
  W("mag7", 27, "MAG-7", "MAG-7"),
  W("negev", 28, "Negev", "内格夫"),
  W("sawedoff", 29, "Sawed-Off", "截短霰弹枪"),
  W("tec9", 30, "Tec-9", "Tec-9"),
  W("taser", 31, "Zeus x27", "宙斯 X27 电击枪", "utility"),
  W("hkp2000", 32, "P2000", "P2000"),
  W("mp7", 33, "MP7", "MP7"),
  W("mp9", 34, "MP9", "MP9"),
  W("nova", 35, "Nova", "新星"),
  W("p250", 36, "P250", "P250"),
  W("scar20", 38, "SCAR-20", "SCAR-20"),
  W("sg556", 39, "SG 553", "SG 553"),
  W("ssg08", 40, "SSG 08", "SSG 08"),
  W("knife", 42, "Knife", "匕首", "melee"),
  W("flashbang", 43, "Flashbang", "闪光震撼弹", "utility"),
  W("hegrenade", 44, "High Explosive Grenade", "高爆手雷", "utility"),
  W("smokegrenade", 45, "Smoke Grenade", "烟雾弹", "utility"),
  W("molotov", 46, "Molotov", "燃烧瓶", "utility"),
  W("decoy", 47, "Decoy Grenade", "诱饵弹", "utility"),
  W("incgrenade", 48, "Incendiary Grenade", "燃烧弹", "utility"),
  W("c4", 49, "C4 Explosive", "C4 炸弹", "utility"),
  W("knife_t", 59, "Knife", "匕首", "melee", "knife"),
  W("m4a1_silencer", 60, "M4A1-S", "M4A1 消音型"),
  W("usp_silencer", 61, "USP-S", "USP 消音版"),
  W("cz75a", 63, "CZ75-Auto", "CZ75"),
  W("revolver", 64, "R8 Revolver", "R8 左轮手枪"),
  W("bayonet", 500, "Bayonet", "刺刀", "melee"),
  W("knife_css", 503, "Classic Knife", "海豹短刀", "melee"),
  W("knife_flip", 505, "Flip Knife", "折叠刀", "melee"),
  W("knife_gut", 506, "Gut Knife", "穿肠刀", "melee"),
  W("knife_karambit", 507, "Karambit", "爪子刀", "melee"),
  W("knife_m9_bayonet", 508, "M9 Bayonet", "M9 刺刀", "melee"),
  W("knife_tactical", 509, "Huntsman Knife", "猎杀者匕首", "melee"),
  W("knife_falchion", 512, "Falchion Knife", "弯刀", "melee"),
  W("knife_survival_bowie", 514, "Bowie Knife", "鲍伊猎刀", "melee"),
  W("knife_butterfly", 515, "Butterfly Knife", "蝴蝶刀", "melee"),
  W("knife_push", 516, "Shadow Daggers", "暗影双匕", "melee"),
  W("knife_cord", 517, "Paracord Knife", "系绳匕首", "melee"),
  W("knife_canis", 518, "Survival Knife", "求生匕首", "melee"),
  W("knife_ursus", 519, "Ursus Knife", "熊刀", "melee"),
  W("knife_gypsy_jackknife", 520, "Navaja Knife", "折刀", "melee"),
  W("knife_outdoor", 521, "Nomad Knife", "流浪者匕首", "melee"),
  W("knife_stiletto", 522, "Stiletto Knife", "短剑", "melee"),
  W("knife_widowmaker", 523, "Talon Knife", "锯齿爪刀", "melee"),
  W("knife_skeleton", 525, "Skeleton Knife", "骷髅匕首", "melee"),
  W("knife_kukri", 526, "Kukri Knife", "廓尔喀刀", "melee"),
];

// Extra spellings (game event names, short forms, colloquial Chinese) → model id.
const EXTRA_ALIASES: Record<string, string> = {
  desert_eagle: "deagle",
  dual_berettas: "elite",
  berettas: "elite",
  five_seven: "fiveseven",
  glock_18: "glock",
  ak_47: "ak47",
  galil: "galilar",
  galil_ar: "galilar",
  m4a4: "m4a1",
  m4a1_s: "m4a1_silencer",
  usp_s: "usp_silencer",
  usp: "usp_silencer",
  mac_10: "mac10",
  mp5_sd: "mp5sd",
  ump_45: "ump45",
  pp_bizon: "bizon",
  mag_7: "mag7",
  sawed_off: "sawedoff",
  tec_9: "tec9",
  zeus: "taser",
  zeus_x27: "taser",
  p2000: "hkp2000",
  sg553: "sg556",
  sg_553: "sg556",
  ssg_08: "ssg08",
  scar_20: "scar20",
  cz75: "cz75a",
  cz75_auto: "cz75a",
  r8: "revolver",
  r8_revolver: "revolver",
  he_grenade: "hegrenade",
  high_explosive_grenade: "hegrenade",
  smoke: "smokegrenade",
  smoke_grenade: "smokegrenade",
  flash: "flashbang",
  incendiary: "incgrenade",
  incendiary_grenade: "incgrenade",
  inferno: "incgrenade",
  decoy_grenade: "decoy",
  c4_explosive: "c4",
  planted_c4: "c4",
  knife_default_ct: "knife",
  knife_default_t: "knife_t",
  classic_knife: "knife_css",
  flip_knife: "knife_flip",
  gut_knife: "knife_gut",
  karambit: "knife_karambit",
  m9_bayonet: "knife_m9_bayonet",
  huntsman_knife: "knife_tactical",
  falchion_knife: "knife_falchion",
  bowie_knife: "knife_survival_bowie",
  butterfly_knife: "knife_butterfly",
  shadow_daggers: "knife_push",
  paracord_knife: "knife_cord",
  survival_knife: "knife_canis",
  ursus_knife: "knife_ursus",
  navaja_knife: "knife_gypsy_jackknife",
  nomad_knife: "knife_outdoor",
  stiletto_knife: "knife_stiletto",
  talon_knife: "knife_widowmaker",
  skeleton_knife: "knife_skeleton",
  kukri_knife: "knife_kukri",
  大狙: "awp",
  沙鹰: "deagle",
  he_手雷: "hegrenade",
  闪光弹: "flashbang",
  手雷: "hegrenade",
  烟雾: "smokegrenade",
  电击枪: "taser",
  刀: "knife",
};

// Colloquial Chinese display names → English names.
export const ZH_TO_EN: Record<string, string> = {
  "大狙 (AWP)": "AWP",
  大狙: "AWP",
  沙鹰: "Desert Eagle",
  "HE 手雷": "HE Grenade",
  闪光弹: "Flashbang",
  燃烧弹: "Incendiary Grenade",
  手枪: "Pistol",
  电击枪: "Zeus x27",
  刀: "Knife",
};
for (const e of ITEM_BASES) ZH_TO_EN[e.name_zh] ??= e.name_en;

// Lower case, no "weapon_" prefix, blanks, hyphens and other punctuation turned into "_".
export function normalizeItemKey(text: unknown): string {
  if (text === null || text === undefined) return "";
  return String(text)
    .trim()
    .toLowerCase()
    .replace(/^weapon_/, "")
    .replace(/[\s-]+/g, "_")
    .replace(/[^\p{L}\p{N}_]/gu, "_")
    .replace(/_+/g, "_")
    .replace(/^_|_$/g, "");
}

const BY_MODEL = new Map(ITEM_BASES.map((e) => [e.model, e]));
const ALIASES = new Map<string, string>();
for (const e of ITEM_BASES) {
  ALIASES.set(normalizeItemKey(e.name_en), e.model);
  ALIASES.set(normalizeItemKey(e.name_zh), e.model);
}
for (const [k, v] of Object.entries(EXTRA_ALIASES)) ALIASES.set(normalizeItemKey(k), v);
ALIASES.delete("knife");

// Every alias and model id, longest first, ties alphabetical.
const SORTED_KEYS: [string, string][] = [...new Map([...ALIASES, ...ITEM_BASES.map((e) => [e.model, e.model] as [string, string])])]
  .sort((a, b) => b[0].length - a[0].length || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
const ENGLISH_NAMES = new Set(ITEM_BASES.map((e) => e.name_en.toLowerCase()));

function resolveOne(name: string): string {
  if (BY_MODEL.has(name)) return name;
  const alias = ALIASES.get(name);
  if (alias) return alias;
  const parts = new Set(name.split("_"));
  const squashed = name.replace(/_/g, "");
  for (const [key, model] of SORTED_KEYS) {
    if (key.includes("_") ? `_${name}_`.includes(`_${key}_`) : parts.has(key)) return model;
    if (key.replace(/_/g, "") === squashed) return model;
  }
  return "";
}

// The canonical model id of the first name that resolves, else "".
export function resolveItemModel(...names: unknown[]): string {
  for (const raw of names) {
    const name = normalizeItemKey(raw);
    if (!name) continue;
    const model = resolveOne(name);
    if (model) return model;
  }
  return "";
}

export function itemByModel(model: string): ItemEntry | null {
  return BY_MODEL.get(model) ?? null;
}

export function localizeItemName<T>(name: T, locale: string): T | string {
  if (name === null || name === undefined || name === "") return name;
  const text = String(name);
  const english = locale === "en";
  if (english && ENGLISH_NAMES.has(text.trim().toLowerCase())) return text;
  if (!english && Object.prototype.hasOwnProperty.call(ZH_TO_EN, text.trim())) return text;
  const entry = itemByModel(resolveItemModel(text));
  if (entry) return english ? entry.name_en || entry.model : entry.name_zh || entry.name_en || entry.model;
  if (english) return ZH_TO_EN[text.trim()] ?? text;
  return text;
}

export function localizeItemList(text: unknown, locale: string): string[] {
  if (typeof text !== "string" || text.trim() === "") return [];
  return text.split(" / ").map((p) => String(localizeItemName(p.trim(), locale)));
}
