import { describe, expect, it } from "vitest";
import { CATALOG } from "../../../lib/item-catalog/catalog-data";
import type { WorkshopScheme } from "../../../lib/item-catalog/scheme-storage";
import {
  WorkshopCatalog, browserEntries, isStockItem, normaliseScheme, rememberedTeam, saveIntoSchemeList, schemesForSaving, sortFinishes, subCategoryOf, wearValid, defaultWear,
} from "./workshop-model";

const catalog = new WorkshopCatalog(CATALOG);
const scheme = (): WorkshopScheme => ({ id: "s1", name: "Main", selections: { ct: {}, t: { "weapon:ak47": { type: "weapon", model: "ak47", def_index: 7, paint_index: 44 } } }, tarrow_items: [1] });

describe("workshop catalog", () => {
  it("sorts the weapon model list by sub-category, then definition, and filters a sub-category", () => {
    const models = catalog.modelList("weapon", "", "en").map((b) => b.model);
    expect(models.slice(0, 3)).toEqual(["ak47", "aug", "famas"]);
    expect(models.indexOf("awp")).toBeLessThan(models.indexOf("deagle"));
    expect(catalog.modelList("weapon", "sniper", "en").map((b) => b.model)).toEqual(["awp", "g3sg1", "scar20", "ssg08"]);
    expect(models).not.toContain("c4");
    expect(subCategoryOf("taser")).toBe("other");
  });

  it("gives each team its default slots: T has the AK-47, T knife and gloves, never the bomb", () => {
    const t = catalog.slots("t", "weapon").map((s) => s.model);
    expect(t).toContain("ak47");
    expect(t).not.toContain("m4a1");
    expect(t).not.toContain("c4");
    expect(catalog.slots("t", "melee").map((s) => s.model)).toEqual(["knife_t"]);
    expect(catalog.slots("ct", "glove").map((s) => s.model)).toEqual(["ct_gloves"]);
  });

  it("lists vanilla knives among the finishes and sorts newest first by catalog id", () => {
    expect(catalog.finishes.some((f) => f.type === "melee" && f.paint_index === 0 && f.model === "knife_karambit")).toBe(true);
    const ak = catalog.finishesOf({ type: "weapon", def_index: 7 });
    const newest = sortFinishes(ak, "newest", "en");
    expect(newest[0].catalog_id).toBe(Math.max(...ak.map((f) => f.catalog_id)));
  });
});

describe("saving into the scheme", () => {
  const stockAk = catalog.slots("t", "weapon").find((s) => s.model === "ak47")!;
  it("choosing the stock AK-47 removes the slot's selection instead of storing it", () => {
    const next = saveIntoSchemeList([scheme()], catalog, { ...stockAk }, ["t"], "s1")!;
    expect(next[0].selections.t).toEqual({});
    expect(next[0]).not.toHaveProperty("tarrow_items");
  });

  it("stores a finish, a vanilla knife and an edited stock item for every team given", () => {
    const karambit = catalog.finishes.find((f) => f.model === "knife_karambit" && f.paint_index === 0)!;
    expect(isStockItem(catalog, karambit)).toBe(false);
    const next = saveIntoSchemeList([scheme()], catalog, karambit, ["ct", "t"], "s1")!;
    expect(next[0].selections.ct.melee).toMatchObject({ model: "knife_karambit" });
    expect(next[0].selections.t.melee).toMatchObject({ model: "knife_karambit" });
    const edited = saveIntoSchemeList([scheme()], catalog, { ...stockAk, attachment_edit_version: 1 }, ["t"], "s1")!;
    expect(edited[0].selections.t["weapon:ak47"]).toMatchObject({ attachment_edit_version: 1 });
    expect(saveIntoSchemeList([scheme()], catalog, karambit, ["t"], "nope")).toBeNull();
  });

  it("puts the current item first and drops its equals, keeping the stock entry of an edited stock item", () => {
    const finishes = catalog.finishesOf(stockAk).slice(0, 3);
    const current = { ...finishes[1], paint_seed: 5 };
    expect(browserEntries(stockAk, finishes, current).map((e) => e.paint_index)).toEqual([finishes[1].paint_index, 0, finishes[0].paint_index, finishes[2].paint_index]);
    const editedStock = { ...stockAk, attachment_edit_version: 2 };
    expect(browserEntries(stockAk, finishes, editedStock)).toHaveLength(5);
  });
});

describe("scheme and editor rules", () => {
  it("normalises a stored scheme and drops the equipped member on saving", () => {
    expect(normaliseScheme({ id: "", name: " ", selections: { ct: {}, t: {} } } as WorkshopScheme, "方案 1")).toMatchObject({ id: "plan-1", name: "方案 1" });
    expect(schemesForSaving([{ ...scheme(), equipped: true } as WorkshopScheme])[0]).not.toHaveProperty("equipped");
  });

  it("accepts a typed 0.07 for the range 0.07–0.8 although its binary value is slightly below", () => {
    expect(wearValid(0.07, 0.07, 0.8)).toBe(true);
    expect(wearValid(0.0699999, 0.07, 0.8)).toBe(false);
    expect(wearValid(0.80000001, 0.07, 0.8)).toBe(true);
    expect(wearValid(0.81, 0.07, 0.8)).toBe(false);
    expect([defaultWear({ wear_min: 0.1, wear_max: 0.5 }), defaultWear({}), defaultWear({ wear_min: 0, wear_max: 0.05 })]).toEqual([0.1, 0.07, 0.05]);
  });

  it("remembers only the team: T when stored as 2, CT otherwise", () => {
    expect([rememberedTeam('{"selectedId":"x","team":2}'), rememberedTeam('{"team":3}'), rememberedTeam("{"), rememberedTeam(null)]).toEqual(["t", "ct", "ct", "ct"]);
  });
});
