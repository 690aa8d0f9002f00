// Queries over the item catalog: candidates, replacement lists, type groups, search, sorting,
// display names, wear-dependent images and the default loadouts.
import type { CandidateItem, CatalogRecord } from "./catalog-record";

// The public media host of the game's item images. The generated catalog stores every image as
// an absolute address on it; a record with a bare path ("/apps/…") resolves there too.
export const IMAGE_HOST = "https://media.steampowered.com";

export const RARITY_RANK: Readonly<Record<string, number>> = {
  "#e4ae39": 7,
  "#eb4b4b": 6,
  "#d32ce6": 5,
  "#8847ff": 4,
  "#4b69ff": 3,
  "#5e98d9": 2,
  "#b0c3d9": 1,
  "#ded6cc": 0,
};

export function rarityRank(colour: unknown): number {
  return typeof colour === "string" && colour.toLowerCase() in RARITY_RANK ? RARITY_RANK[colour.toLowerCase()] : -1;
}

export function imageUrlOf(image: string | undefined): string {
  if (!image) return "";
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(image) ? image : IMAGE_HOST + image;
}

export function catalogCandidate(r: CatalogRecord): CandidateItem {
  const nameEn = r.nameEn || r.model || "";
  const c: CandidateItem = {
    catalog_id: r.id,
    def_index: r.def,
    paint_index: r.index ?? 0,
    model: r.model ?? "",
    type: r.type,
    name_en: nameEn,
    name_zh: r.nameZh || r.nameEn || r.model || "",
    image_url: imageUrlOf(r.image),
    rarity: r.rarity || "#ded6cc",
  };
  const alt = (r.altName ?? "").trim();
  if (alt) c.alt_name = alt;
  if (typeof r.wearMin === "number") c.wear_min = r.wearMin;
  if (typeof r.wearMax === "number") c.wear_max = r.wearMax;
  return c;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

export function sortByRarity<T extends { rarity?: unknown; name_en?: unknown; alt_name?: unknown }>(items: readonly T[]): T[] {
  return [...items].sort(
    (a, b) =>
      rarityRank(b.rarity) - rarityRank(a.rarity) ||
      collator.compare(String(a.name_en ?? ""), String(b.name_en ?? "")) ||
      collator.compare(String(a.alt_name ?? ""), String(b.alt_name ?? "")),
  );
}

export function replacementCandidates(catalog: readonly CatalogRecord[], item: { type?: unknown; def_index?: unknown }): CandidateItem[] {
  const type = item.type;
  const list = catalog.filter((r) => {
    if (r.base) return false;
    if (type === "melee") return r.type === "melee";
    if (type === "glove") return r.type === "glove";
    if (type === "weapon") return r.type === "weapon" && r.def === item.def_index;
    return false;
  });
  return sortByRarity(list.map(catalogCandidate));
}

export function knifeGloveTypeKey(item: { type?: unknown; def_index?: unknown; model?: unknown }): string {
  if (item.type !== "melee" && item.type !== "glove") return "";
  if (typeof item.def_index === "number" && Number.isFinite(item.def_index)) return `${item.type}:${item.def_index}`;
  if (typeof item.model === "string" && item.model) return `${item.type}:model:${item.model}`;
  return "";
}

type Named = { type?: unknown; name_en?: unknown; name_zh?: unknown; alt_name?: unknown; model?: unknown };

export function localizedName(item: Named, locale: string): string {
  const en = typeof item.name_en === "string" ? item.name_en : "";
  const zh = typeof item.name_zh === "string" ? item.name_zh : "";
  return locale === "zh" ? zh || en : en || zh;
}

export function displayNameParts(item: Named, locale: string): { model: string; finish: string; alt: string; full: string } {
  const full = localizedName(item, locale);
  const parts = full.split("|").map((p) => p.trim()).filter(Boolean);
  let model = parts[0] ?? "";
  const finish = parts.slice(1).join(" | ");
  if (item.type === "melee" && model && !model.startsWith("★")) model = `★ ${model}`;
  const alt = typeof item.alt_name === "string" ? item.alt_name.trim() : "";
  return { model, finish, alt, full };
}

export function displayLabel(item: Named, locale: string): string {
  const p = displayNameParts(item, locale);
  const label = [p.model, p.finish, p.alt].filter(Boolean).join(" | ");
  return label || p.full;
}

export interface TypeGroup {
  key: string;
  label: string;
  count: number;
  def_index: number | null;
  model: string;
}

export function knifeGloveTypeGroups(items: readonly (CandidateItem | Record<string, unknown>)[], locale = "zh"): TypeGroup[] {
  const groups = new Map<string, TypeGroup>();
  for (const item of items) {
    const key = knifeGloveTypeKey(item);
    if (!key) continue;
    const existing = groups.get(key);
    if (existing) {
      existing.count += 1;
      continue;
    }
    const model = typeof item.model === "string" ? item.model : "";
    const label = displayNameParts(item as Named, locale).model.replace(/^★\s*/, "") || model || key;
    groups.set(key, { key, label, count: 1, def_index: typeof item.def_index === "number" ? item.def_index : null, model });
  }
  return [...groups.values()].sort((a, b) => (a.def_index ?? Infinity) - (b.def_index ?? Infinity) || collator.compare(a.label, b.label));
}

export function searchItems<T extends Named & { def_index?: unknown }>(items: readonly T[], query: string, locale = "zh", typeKey = ""): T[] {
  const q = query.trim().toLowerCase();
  return items.filter((item) => {
    if (typeKey && knifeGloveTypeKey(item) !== typeKey) return false;
    if (!q) return true;
    const texts = [localizedName(item, locale), item.alt_name, item.model];
    return texts.some((t) => typeof t === "string" && t.toLowerCase().includes(q));
  });
}

const TIER_ENDING = /_(light|medium|heavy)\.webp$/i;

export function wearTierImage(url: unknown, wear: unknown, item: { type?: unknown; is_placeholder?: unknown; is_base?: unknown; paint_index?: unknown }): string {
  const given = typeof url === "string" ? url.trim() : "";
  if (!given) return "";
  const base = given.replace(TIER_ENDING, ".webp");
  if (item.type === "glove") return base;
  const paint = typeof item.paint_index === "number" ? item.paint_index : 0;
  if (item.is_placeholder || item.is_base || !(paint > 0)) return base.includes(".webp") ? base : given;
  if (typeof wear !== "number" || !Number.isFinite(wear) || !base.includes(".webp")) return given;
  const tier = wear < 1 / 3 ? "_light.webp" : wear < 2 / 3 ? "_medium.webp" : "_heavy.webp";
  return base.replace(/\.webp$/i, tier);
}

export function defaultLoadout(catalog: readonly CatalogRecord[], team: string): CandidateItem[] {
  const side = team === "ct" ? "ct" : "t";
  const number = side === "ct" ? 1 : 0;
  return catalog
    .filter((r) => r.free && r.base && ["weapon", "melee", "glove"].includes(r.type) && r.category !== "c4" && r.category !== "equipment" && (r.teams === 2 || r.teams === number))
    .map((r) => ({
      ...catalogCandidate(r),
      paint_index: 0,
      is_placeholder: true,
      observed_teams: [side],
      catalog_exact: true,
      finish_known: true,
      ownership_evidence: "default_loadout",
    }));
}

export function isVanillaKnife(catalog: readonly CatalogRecord[], item: { type?: unknown; paint_index?: unknown; def_index?: unknown }): boolean {
  if (item.type !== "melee" || (item.paint_index ?? 0) !== 0) return false;
  return catalog.some((r) => r.base && !r.free && r.def === item.def_index);
}
