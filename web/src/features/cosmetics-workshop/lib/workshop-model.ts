// The cosmetics workshop's model: workshop items over the catalog, weapon sub-categories,
// the catalog lists, scheme slots, saving into the scheme and the editor's checks.
import { catalogCandidate, displayNameParts, isVanillaKnife, localizedName, sortByRarity } from "../../../lib/item-catalog/catalog";
import type { CandidateItem, CatalogRecord } from "../../../lib/item-catalog/catalog-record";
import type { WorkshopScheme } from "../../../lib/item-catalog/scheme-storage";

export type Category = "weapon" | "melee" | "glove";
export type Team = "ct" | "t";
export type SortOrder = "newest" | "name" | "rarity";

export const CATEGORIES: readonly Category[] = ["weapon", "melee", "glove"];
export const WEAPON_SUBCATEGORIES: readonly { id: string; models: readonly string[] }[] = [
  { id: "rifle", models: ["ak47", "aug", "famas", "galilar", "m4a1", "m4a1_silencer", "sg556"] },
  { id: "sniper", models: ["awp", "g3sg1", "scar20", "ssg08"] },
  { id: "pistol", models: ["cz75a", "deagle", "elite", "fiveseven", "glock", "hkp2000", "p250", "revolver", "tec9", "usp_silencer"] },
  { id: "smg", models: ["bizon", "mac10", "mp5sd", "mp7", "mp9", "p90", "ump45"] },
  { id: "shotgun", models: ["mag7", "nova", "sawedoff", "xm1014"] },
  { id: "machineGun", models: ["m249", "negev"] },
  { id: "other", models: [] },
];
export const DEFAULT_KNIVES = ["knife", "knife_t"];
export const DEFAULT_GLOVES = ["ct_gloves", "t_gloves"];
export const PAGE_STEP = 120;
export const DEFAULT_WEAR = 0.07;
export const MAX_SCHEME_NAME = 32;
const ZH_COLLATOR = new Intl.Collator("zh-Hans-CN");
const collator = (locale: string) => (locale === "zh" ? ZH_COLLATOR : new Intl.Collator("en"));

export function subCategoryOf(model: unknown): string {
  const m = String(model ?? "");
  return WEAPON_SUBCATEGORIES.find((s) => s.models.includes(m))?.id ?? "other";
}
const subRank = (model: unknown) => WEAPON_SUBCATEGORIES.findIndex((s) => s.id === subCategoryOf(model));

export interface WorkshopItem extends CandidateItem {
  alt_name: string;
  wear_min: number;
  wear_max: number;
  is_base: boolean;
  teams: number | null;
  free: boolean;
  base: boolean;
  category: string;
  paint_wear?: number;
  paint_seed?: number;
}

export function workshopItem(r: CatalogRecord): WorkshopItem {
  const c = catalogCandidate(r);
  return {
    ...r,
    ...c,
    alt_name: c.alt_name ?? "",
    wear_min: typeof r.wearMin === "number" ? r.wearMin : 0,
    wear_max: typeof r.wearMax === "number" ? r.wearMax : 1,
    is_base: Boolean(r.base) || (r.index ?? 0) === 0,
    teams: r.teams,
    free: r.free,
    base: r.base,
    category: r.category,
  };
}

export class WorkshopCatalog {
  readonly bases: WorkshopItem[];
  readonly finishes: WorkshopItem[];
  constructor(readonly records: readonly CatalogRecord[]) {
    const own = records.filter((r) => (CATEGORIES as readonly string[]).includes(r.type));
    this.bases = own.filter((r) => r.base).map(workshopItem);
    this.finishes = own.filter((r) => !r.base || isVanillaKnife(records, { type: r.type, paint_index: r.index, def_index: r.def })).map(workshopItem);
  }

  finishesOf(base: { type: string; def_index: number }): WorkshopItem[] {
    return this.finishes.filter((f) => f.type === base.type && f.def_index === base.def_index && !f.base);
  }

  finishCount(base: { type: string; def_index: number }): number {
    return this.finishesOf(base).length;
  }

  isVanilla(item: { type?: unknown; paint_index?: unknown; def_index?: unknown }): boolean {
    return isVanillaKnife(this.records, item);
  }

  // The model list of a category: base items with finishes, weapons by sub-category then
  // definition, knives and gloves by their localized name.
  modelList(category: Category, sub: string, locale: string): WorkshopItem[] {
    const list = this.bases.filter((b) => b.type === category && this.finishCount(b) > 0 && (category !== "weapon" || !sub || subCategoryOf(b.model) === sub));
    if (category === "weapon") return list.sort((a, b) => subRank(a.model) - subRank(b.model) || a.def_index - b.def_index);
    return list.sort((a, b) => collator(locale).compare(localizedName(a, locale), localizedName(b, locale)));
  }

  // Search over a category's finishes (and vanilla knives) without an opened model.
  searchCategory(category: Category, sub: string, query: string, locale: string): WorkshopItem[] {
    const q = query.trim().toLowerCase();
    const col = collator(locale);
    const list = this.finishes.filter((f) => f.type === category && (category !== "weapon" || !sub || subCategoryOf(f.model) === sub) && matches(f, q, locale));
    return list.sort((a, b) => {
      const pa = displayNameParts(a, locale);
      const pb = displayNameParts(b, locale);
      return (
        subRank(a.model) - subRank(b.model) ||
        col.compare(pa.model, pb.model) ||
        Number(!this.isVanilla(a)) - Number(!this.isVanilla(b)) ||
        col.compare(pa.finish, pb.finish)
      );
    });
  }

  // Default-equipment slots of a team: weapons (no bomb), the knife and the gloves.
  slots(team: Team, category: Category): WorkshopItem[] {
    const teamNumber = team === "ct" ? 1 : 0;
    const ofTeam = (b: WorkshopItem) => b.teams === 2 || b.teams === teamNumber;
    if (category === "weapon") {
      return this.bases
        .filter((b) => b.type === "weapon" && b.free && b.category !== "c4" && b.model !== "c4" && b.category !== "equipment" && ofTeam(b))
        .sort((a, b) => subRank(a.model) - subRank(b.model) || a.def_index - b.def_index);
    }
    const defaults = category === "melee" ? DEFAULT_KNIVES : DEFAULT_GLOVES;
    const candidates = this.bases.filter((b) => b.type === category && defaults.includes(b.model));
    const own = candidates.find((b) => b.teams === teamNumber) ?? candidates.find((b) => b.teams === 2);
    return own ? [own] : [];
  }
}

function matches(item: WorkshopItem, q: string, locale: string): boolean {
  if (!q) return true;
  return [localizedName(item, locale), item.alt_name, item.model].some((t) => typeof t === "string" && t.toLowerCase().includes(q));
}

export function sortFinishes(items: readonly WorkshopItem[], order: SortOrder, locale: string): WorkshopItem[] {
  if (order === "rarity") return sortByRarity(items);
  if (order === "name") return [...items].sort((a, b) => collator(locale).compare(localizedName(a, locale), localizedName(b, locale)));
  return [...items].sort((a, b) => b.catalog_id - a.catalog_id);
}

export function filterByQuery(items: readonly WorkshopItem[], query: string, locale: string): WorkshopItem[] {
  const q = query.trim().toLowerCase();
  return items.filter((i) => matches(i, q, locale));
}

export function slotKeyOf(item: { type?: unknown; model?: unknown }): string {
  return item.type === "weapon" ? `weapon:${String(item.model ?? "").toLowerCase()}` : String(item.type ?? "");
}

const sameEntry = (a: Record<string, unknown>, b: Record<string, unknown>) =>
  a.type === b.type && a.def_index === b.def_index && (a.paint_index ?? 0) === (b.paint_index ?? 0) && (a.experimental_paint_source_catalog_id ?? null) === (b.experimental_paint_source_catalog_id ?? null);

// The browser's finish list of a model: the base item, then the finishes; the current item
// first, its equals removed (an edited stock item keeps the stock entry).
export function browserEntries(base: WorkshopItem, finishes: readonly WorkshopItem[], current: Record<string, unknown> | null): Record<string, unknown>[] {
  const list: Record<string, unknown>[] = [base, ...finishes];
  if (!current) return list;
  const editedStock = Boolean(current.attachment_edit_version) && sameEntry(current, base);
  return [current, ...list.filter((e) => !sameEntry(e, current) || (editedStock && e === base))];
}

// A stock item stands for "no selection": a base item that is no vanilla knife and was
// never edited.
export function isStockItem(catalog: WorkshopCatalog, item: Record<string, unknown>): boolean {
  const isBase = Boolean(item.is_base ?? item.base) || (item.paint_index ?? 0) === 0;
  return isBase && !catalog.isVanilla(item) && !item.attachment_edit_version;
}

export function saveIntoSchemeList(
  schemes: readonly WorkshopScheme[],
  catalog: WorkshopCatalog,
  item: Record<string, unknown>,
  teams: readonly Team[],
  schemeId: string,
): WorkshopScheme[] | null {
  const index = schemes.findIndex((s) => s.id === schemeId);
  if (index === -1) return null;
  const scheme = schemes[index];
  const { tarrow_loadout: _a, tarrow_items: _b, legacy_selections: _c, ...rest } = scheme;
  void _a;
  void _b;
  void _c;
  const selections = { ct: { ...scheme.selections.ct }, t: { ...scheme.selections.t } };
  const key = slotKeyOf(item);
  const stock = isStockItem(catalog, item);
  for (const team of teams) {
    if (stock) delete selections[team][key];
    else selections[team][key] = { ...item };
  }
  const next = [...schemes];
  next[index] = { ...rest, id: scheme.id, name: scheme.name, selections } as WorkshopScheme;
  return next;
}

export function normaliseScheme(raw: WorkshopScheme | null, defaultName: string): WorkshopScheme | null {
  if (!raw) return null;
  const id = raw.id !== undefined && raw.id !== null && String(raw.id) !== "" ? String(raw.id) : "plan-1";
  const name = typeof raw.name === "string" && raw.name.trim() ? raw.name : defaultName;
  return { ...raw, id, name, selections: { ct: raw.selections?.ct ?? {}, t: raw.selections?.t ?? {} } };
}

export function schemesForSaving(list: readonly WorkshopScheme[]): Record<string, unknown>[] {
  return list.map((s) => {
    const { equipped: _e, ...rest } = s as WorkshopScheme & { equipped?: unknown };
    void _e;
    return rest;
  });
}

const f32 = (v: number) => Math.fround(v);

export function defaultWear(item: { wear_min?: unknown; wear_max?: unknown }): number {
  const min = typeof item.wear_min === "number" ? item.wear_min : 0;
  const max = typeof item.wear_max === "number" ? item.wear_max : 1;
  return Math.min(max, Math.max(min, DEFAULT_WEAR));
}

// Valid when its single-precision rounding lies within those of the bounds.
export function wearValid(value: unknown, min: number, max: number): boolean {
  if (typeof value !== "number" || !Number.isFinite(value)) return false;
  const v = f32(value);
  return v >= f32(min) && v <= f32(max);
}

export function seedValid(value: unknown): boolean {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 1000;
}

export function randomWear(min: number, max: number, random: () => number = Math.random): number {
  return Math.round((min + random() * (max - min)) * 1e6) / 1e6;
}

export function randomSeed(random: () => number = Math.random): number {
  return Math.min(1000, Math.floor(random() * 1001));
}

export interface RememberedSelection {
  selectedId: string | null;
  team: number;
}

export function rememberedTeam(stored: unknown): Team {
  try {
    const parsed = typeof stored === "string" ? JSON.parse(stored) : null;
    return parsed && parsed.team === 2 ? "t" : "ct";
  } catch {
    return "ct";
  }
}

export function teamNumber(team: Team): number {
  return team === "t" ? 2 : 3;
}
