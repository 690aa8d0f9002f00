import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MemoryStorage } from "../../test-support/memory-storage";
import { CATALOG } from "./catalog-data";
import {
  catalogCandidate, defaultLoadout, displayLabel, displayNameParts, imageUrlOf, IMAGE_HOST, isVanillaKnife, knifeGloveTypeGroups, knifeGloveTypeKey,
  replacementCandidates, searchItems, sortByRarity, wearTierImage,
} from "./catalog";
import type { CatalogRecord } from "./catalog-record";
import { countSelections, firstScheme, loadSchemes, saveSchemes, schemeSelectionFor } from "./scheme-storage";

const ITEMS = join(__dirname, "..", "..", "..", "..", "..", "shared", "reference", "items");

describe("catalog data", () => {
  it.skipIf(!existsSync(ITEMS))("is what the generator makes of the item data", () => {
    const out = execFileSync("node", ["tools/generate-item-catalog.mjs", ITEMS, "../shared-data/item-catalog.json", "--check"], { cwd: join(__dirname, "..", "..", ".."), encoding: "utf8" });
    expect(out).toMatch(/catalog records/);
  });

  it("has unique ids, and every finish points at its base record", () => {
    const ids = new Set(CATALOG.map((r) => r.id));
    expect(ids.size).toBe(CATALOG.length);
    for (const r of CATALOG.filter((x) => !x.base && x.type !== "musickit")) expect(ids.has(r.baseId!), `${r.id}`).toBe(true);
    expect(CATALOG.find((r) => r.def === 7 && r.index === 282)).toMatchObject({ model: "ak47", nameEn: "AK-47 | Redline", nameZh: "AK-47 | 红线", type: "weapon", teams: 0 });
  });
});

const rec = (over: Partial<CatalogRecord>): CatalogRecord => ({
  id: 1, baseId: null, def: 7, index: 0, model: "ak47", type: "weapon", nameEn: "AK-47", nameZh: "", altName: "", image: "", rarity: "#ded6cc",
  category: "rifle", teams: 0, wearMin: null, wearMax: null, free: true, base: true, ...over,
});

describe("catalog queries", () => {
  it("keeps an absolute image address and prefixes a path with the image host", () => {
    expect(imageUrlOf("https://cdn.test/a.png")).toBe("https://cdn.test/a.png");
    expect(imageUrlOf("/images/x.webp")).toBe(`${IMAGE_HOST}/images/x.webp`);
    expect(catalogCandidate(rec({ nameZh: "", altName: "  ", rarity: "" }))).toMatchObject({ name_zh: "AK-47", rarity: "#ded6cc", paint_index: 0 });
    expect(catalogCandidate(rec({})).alt_name).toBeUndefined();
  });

  it.each([
    ["heavy at 0.2 becomes light", "https://h/x_heavy.webp", 0.2, { paint_index: 5 }, "https://h/x_light.webp"],
    ["medium band", "https://h/x.webp", 0.5, { paint_index: 5 }, "https://h/x_medium.webp"],
    ["heavy band, upper case ending", "https://h/x_LIGHT.webp", 0.9, { paint_index: 5 }, "https://h/x_heavy.webp"],
    ["a glove gets the base address", "https://h/g_medium.webp", 0.9, { type: "glove", paint_index: 5 }, "https://h/g.webp"],
    ["a placeholder gets the base address", "https://h/x_heavy.webp", 0.9, { is_placeholder: true }, "https://h/x.webp"],
    ["no wear keeps the address", "https://h/x_heavy.webp", undefined, { paint_index: 5 }, "https://h/x_heavy.webp"],
    ["a PNG stays as it is", "https://h/x.png", 0.1, { paint_index: 5 }, "https://h/x.png"],
  ])("wear image: %s", (_n, url, wear, item, expected) => {
    expect(wearTierImage(url, wear, item)).toBe(expected);
  });

  it("splits display names, marks knives with a star once and joins the label", () => {
    const knife = { type: "melee", name_en: "★ Karambit | Doppler", alt_name: " Phase 2 " };
    expect(displayNameParts(knife, "en")).toEqual({ model: "★ Karambit", finish: "Doppler", alt: "Phase 2", full: "★ Karambit | Doppler" });
    expect(displayNameParts({ type: "melee", name_en: "Karambit" }, "en").model).toBe("★ Karambit");
    expect(displayLabel({ type: "weapon", name_en: "AK-47 | Redline", name_zh: "AK-47 | 红线" }, "zh")).toBe("AK-47 | 红线");
    expect(displayLabel({ type: "weapon", name_en: "M4A4 | A | B" }, "zh")).toBe("M4A4 | A | B");
  });

  it("finds Doppler phases through the variant name and limits a search to a type group", () => {
    const found = searchItems(replacementCandidates(CATALOG, { type: "melee" }), "phase", "en");
    expect(found.length).toBeGreaterThan(0);
    expect(found.every((c) => /phase/i.test(String(c.alt_name)))).toBe(true);
    const karambits = searchItems(replacementCandidates(CATALOG, { type: "melee" }), "", "en", "melee:507");
    expect(karambits.length).toBeGreaterThan(10);
    expect(karambits.every((c) => c.def_index === 507)).toBe(true);
  });

  it("replacement candidates: finishes only, same definition for weapons, sorted by rarity then name", () => {
    const ak = replacementCandidates(CATALOG, { type: "weapon", def_index: 7 });
    expect(ak.length).toBeGreaterThan(20);
    expect(ak.every((c) => c.def_index === 7 && c.paint_index > 0)).toBe(true);
    const ranks = ak.map((c) => ["#e4ae39", "#eb4b4b", "#d32ce6", "#8847ff", "#4b69ff", "#5e98d9", "#b0c3d9"].indexOf(c.rarity));
    expect([...ranks].sort((a, b) => a - b)).toEqual(ranks);
    expect(sortByRarity([{ rarity: "#zzz", name_en: "A" }, { rarity: "#ded6cc", name_en: "B" }, { rarity: "#ded6cc", name_en: "A" }]).map((i) => `${i.rarity}${i.name_en}`)).toEqual(["#ded6ccA", "#ded6ccB", "#zzzA"]);
    expect(replacementCandidates(CATALOG, { type: "agent" })).toEqual([]);
  });

  it("groups knives by definition in definition order with the star stripped", () => {
    const groups = knifeGloveTypeGroups(replacementCandidates(CATALOG, { type: "melee" }), "en");
    expect(groups[0]).toMatchObject({ key: "melee:500", label: "Bayonet", def_index: 500 });
    expect(groups.map((g) => g.def_index)).toEqual([...groups.map((g) => g.def_index)].sort((a, b) => a! - b!));
    expect([knifeGloveTypeKey({ type: "glove", model: "x" }), knifeGloveTypeKey({ type: "weapon", def_index: 7 })]).toEqual(["glove:model:x", ""]);
  });

  it("the CT default loadout holds the CT knife and gloves and no bomb or equipment", () => {
    const ct = defaultLoadout(CATALOG, "ct");
    const models = ct.map((c) => c.model);
    expect(models).toEqual(expect.arrayContaining(["knife", "ct_gloves", "m4a1", "usp_silencer", "awp"]));
    expect(models).not.toEqual(expect.arrayContaining(["knife_t"]));
    expect(models.some((m) => ["c4", "taser", "ak47", "t_gloves"].includes(m))).toBe(false);
    expect(ct[0]).toMatchObject({ is_placeholder: true, observed_teams: ["ct"], catalog_exact: true, finish_known: true, ownership_evidence: "default_loadout", paint_index: 0 });
    expect(defaultLoadout(CATALOG, "spectator").map((c) => c.model)).toContain("knife_t");
  });

  it("a vanilla knife is a finish-less knife model other than the default knives", () => {
    expect(isVanillaKnife(CATALOG, { type: "melee", def_index: 507, paint_index: 0 })).toBe(true);
    expect(isVanillaKnife(CATALOG, { type: "melee", def_index: 42, paint_index: 0 })).toBe(false);
    expect(isVanillaKnife(CATALOG, { type: "melee", def_index: 507, paint_index: 38 })).toBe(false);
  });
});

describe("workshop scheme storage", () => {
  let storage: MemoryStorage;
  const KEY = "cs2-quorvis:cosmetics-workshop-plan:v1";
  beforeEach(() => {
    storage = new MemoryStorage();
    Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true });
  });
  afterEach(() => {
    delete (globalThis as { localStorage?: Storage }).localStorage;
  });

  it("loads only the first of two stored schemes and fills missing selections", () => {
    storage.setItem(KEY, JSON.stringify([{ id: "a", name: "A", selections: { ct: [] }, extra: 1 }, { id: "b" }]));
    expect(loadSchemes()).toEqual([{ id: "a", name: "A", selections: { ct: {}, t: {} }, extra: 1 }]);
    expect(firstScheme()?.id).toBe("a");
    storage.setItem(KEY, "{broken");
    expect(loadSchemes()).toEqual([]);
    storage.setItem(KEY, '{"id":"x"}');
    expect(loadSchemes()).toEqual([]);
  });

  it("refuses to save two schemes or a non-list", () => {
    expect(saveSchemes([{ id: "a" }, { id: "b" }])).toBe(false);
    expect(saveSchemes({ id: "a" })).toBe(false);
    expect(storage.getItem(KEY)).toBeNull();
    expect(saveSchemes([{ id: "a" }])).toBe(true);
    expect(storage.getItem(KEY)).toBe('[{"id":"a"}]');
  });

  it("finds a scheme's selection by slot, then by weapon definition", () => {
    const scheme = {
      id: "a",
      name: "A",
      selections: { ct: { melee: { type: "melee", def_index: 507 }, "weapon:m4a1": { type: "weapon", def_index: 16, paint_index: 9 }, glove: null as unknown as Record<string, unknown> }, t: { other: { type: "weapon", def_index: 7, paint_index: 44 } } },
    };
    expect(schemeSelectionFor(scheme, "CT", { type: "melee" })).toMatchObject({ def_index: 507 });
    expect(schemeSelectionFor(scheme, "ct", { type: "weapon", model: "M4A1", def_index: 16 })).toMatchObject({ paint_index: 9 });
    expect(schemeSelectionFor(scheme, "t", { type: "weapon", model: "ak47", def_index: 7 })).toMatchObject({ paint_index: 44 });
    expect(schemeSelectionFor(scheme, "t", { type: "agent" })).toBeNull();
    expect(schemeSelectionFor(scheme, "spec", { type: "melee" })).toBeNull();
    expect(countSelections(scheme)).toBe(3);
  });
});
