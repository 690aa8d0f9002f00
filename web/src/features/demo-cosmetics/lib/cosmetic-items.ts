// Cosmetic items of an analysed demo: their keys, the custom-name rule, snapshots of the
// demo's originals, restore entries, ordering and the team loadouts.
import { localizedName } from "../../../lib/item-catalog/catalog";
import { finiteOr } from "../../../lib/numbers";

import type { CosmeticItem as Item } from "../../../lib/api/cosmetics";
import { isRecord } from "../../../lib/api/narrow";

export type { Item };
export type Side = "t" | "ct";


// A positive item id as exact decimal text; digit texts are read as big integers.
export function itemIdText(value: unknown): string | null {
  if (typeof value === "number") return Number.isSafeInteger(value) && value > 0 ? String(value) : null;
  if (typeof value === "string" && /^\d+$/.test(value.trim())) {
    const n = BigInt(value.trim());
    return n > 0n ? n.toString() : null;
  }
  return null;
}

export function itemKey(item: Item): string {
  const id = itemIdText(item.item_id);
  if (id) return `id:${id}`;
  if (item.is_placeholder) return `placeholder:${finiteOr(item.def_index, 0)}`;
  return `def:${finiteOr(item.def_index, 0)}:${finiteOr(item.paint_index, 0)}:${finiteOr(item.paint_seed, 0)}:${finiteOr(item.paint_wear, 0)}`;
}

export function slotKey(item: Item, team: string): string {
  return team === "t" || team === "ct" ? `${team}:${itemKey(item)}` : itemKey(item);
}

const RESERVED_NAME = "cs2 quorvis";

export function customNameOf(item: Item): string {
  const name = typeof item.custom_name === "string" ? item.custom_name.trim() : "";
  return name && name.toLowerCase() !== RESERVED_NAME ? name : "";
}

export function firstCustomName(items: readonly Item[]): string {
  for (const i of items) {
    const n = customNameOf(i);
    if (n) return n;
  }
  return "";
}

const clone = <T>(v: T): T => (v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T));

export function originalSnapshot(item: Item, team: string): Item {
  const charm = isRecord(item.keychain) ? item.keychain : Array.isArray(item.keychains) ? item.keychains[0] : undefined;
  return {
    stickers: clone(Array.isArray(item.stickers) ? item.stickers : []),
    keychain: clone(charm ?? null),
    item_id: item.item_id,
    type: item.type,
    def_index: item.def_index,
    paint_index: item.paint_index,
    paint_seed: item.paint_seed,
    paint_wear: item.paint_wear,
    wear_min: item.wear_min,
    wear_max: item.wear_max,
    name_zh: item.name_zh,
    name_en: item.name_en,
    alt_name: item.alt_name,
    image_url: item.image_url,
    rarity: item.rarity,
    custom_name: customNameOf(item),
    finish_known: item.finish_known,
    is_base: item.is_base,
    is_placeholder: item.is_placeholder,
    catalog_id: item.catalog_id,
    model: item.model,
    observed_teams: team === "t" || team === "ct" ? [team] : item.observed_teams,
  };
}

export function restoreEntry(original: Item): Item {
  return {
    catalog_id: original.catalog_id,
    def_index: original.def_index,
    paint_index: original.paint_index,
    paint_seed: typeof original.paint_seed === "number" ? Math.trunc(original.paint_seed) : 0,
    paint_wear: typeof original.paint_wear === "number" ? original.paint_wear : 0,
    wear_min: original.wear_min,
    wear_max: original.wear_max,
    model: original.model,
    type: original.type,
    name_en: original.name_en,
    name_zh: original.name_zh,
    alt_name: original.alt_name,
    image_url: original.image_url,
    rarity: original.rarity,
    finish_known: original.finish_known,
    restore: true,
  };
}

export function withoutRestoreFlags(replacements: Record<string, Item>): Record<string, Item> {
  return Object.fromEntries(
    Object.entries(replacements).map(([k, v]) => {
      const { restore: _r, ...rest } = v;
      void _r;
      return [k, rest];
    }),
  );
}

export function isCustomizable(item: Item): boolean {
  if (!["melee", "glove", "weapon"].includes(String(item.type))) return false;
  if (!(finiteOr(item.def_index, 0) > 0)) return false;
  return itemIdText(item.item_id) !== null || !item.is_placeholder || item.type === "melee" || item.type === "glove";
}

const GROUPS: [number, readonly string[]][] = [
  [2, ["awp", "ssg08", "scar20", "g3sg1"]],
  [3, ["ak47", "aug", "famas", "galilar", "m4a1", "m4a1_silencer", "sg556"]],
  [4, ["mac10", "mp9", "mp7", "mp5sd", "ump45", "p90", "bizon"]],
  [5, ["nova", "xm1014", "mag7", "sawedoff"]],
  [6, ["m249", "negev"]],
  [7, ["deagle", "elite", "fiveseven", "glock", "tec9", "hkp2000", "p250", "usp_silencer", "cz75a", "revolver"]],
];

export function groupOrder(item: Item): number {
  if (item.type === "melee") return 0;
  if (item.type === "glove") return 1;
  const model = String(item.model ?? "").toLowerCase();
  for (const [rank, models] of GROUPS) if (models.includes(model)) return rank;
  return 8;
}

export function sortCosmeticItems(items: readonly Item[], locale: string): Item[] {
  const collator = new Intl.Collator(locale === "zh" ? "zh-Hans-CN" : "en");
  const idOf = (i: Item) => itemIdText(i.item_id) ?? "";
  return [...items].sort(
    (a, b) =>
      groupOrder(a) - groupOrder(b) ||
      finiteOr(a.def_index, 0) - finiteOr(b.def_index, 0) ||
      collator.compare(localizedName(a, locale), localizedName(b, locale)) ||
      (idOf(a).length - idOf(b).length || (idOf(a) < idOf(b) ? -1 : idOf(a) > idOf(b) ? 1 : 0)),
  );
}

// The team's default loadout merged with what the player was seen using on that team.
export function teamLoadout(placeholders: readonly Item[], observed: readonly Item[], locale: string): Item[] {
  const knives = observed.filter((i) => i.type === "melee");
  const gloves = observed.filter((i) => i.type === "glove");
  const weapons = observed.filter((i) => i.type === "weapon");
  const placed = new Set<Item>();
  const out: Item[] = [];
  for (const p of placeholders) {
    if (p.type === "melee" && knives.length) {
      knives.forEach((k) => placed.add(k));
      out.push(...knives);
    } else if (p.type === "glove" && gloves.length) {
      gloves.forEach((g) => placed.add(g));
      out.push(...gloves);
    } else if (p.type === "weapon") {
      const same = weapons.filter((w) => w.def_index === p.def_index);
      same.forEach((w) => placed.add(w));
      out.push(...same);
    } else {
      out.push(p);
    }
  }
  for (const i of [...knives, ...gloves, ...weapons]) if (!placed.has(i)) out.push(i);
  for (const i of observed) if (!["melee", "glove", "weapon"].includes(String(i.type))) out.push(i);
  return sortCosmeticItems(out, locale);
}

export function observedOn(item: Item, team: Side): boolean {
  return Array.isArray(item.observed_teams) && item.observed_teams.map((x) => String(x).toLowerCase()).includes(team);
}

export function isBomb(item: Item): boolean {
  return item.model === "c4" || item.def_index === 49;
}

export function exteriorKey(wear: unknown): string {
  const w = finiteOr(wear, 0);
  if (w < 0.07) return "factoryNew";
  if (w < 0.15) return "minimalWear";
  if (w < 0.38) return "fieldTested";
  if (w < 0.45) return "wellWorn";
  return "battleScarred";
}

const RARITY_NAMES: Record<string, string> = {
  "#ded6cc": "consumer", "#b0c3d9": "consumer", "#5e98d9": "industrial", "#4b69ff": "milspec", "#8847ff": "restricted", "#d32ce6": "classified", "#eb4b4b": "covert", "#e4ae39": "contraband",
};

export function rarityName(colour: unknown): string {
  return RARITY_NAMES[String(colour ?? "").toLowerCase()] ?? "consumer";
}
