import { describe, expect, it } from "vitest";
import { hoverPosition } from "../components/hover-card";
import { customNameOf, firstCustomName, isCustomizable, itemKey, originalSnapshot, restoreEntry, slotKey, sortCosmeticItems, teamLoadout, exteriorKey, withoutRestoreFlags } from "./cosmetic-items";
import { failedSaveAnswer, normaliseLoadout, originalsFromPlan, planSlotKeys, replacementsFromPlan, saveErrorKey } from "./custom-plan";

describe("cosmetic item keys", () => {
  it.each([
    ["a 20-digit id text exactly", { item_id: "18446744073709551615" }, "id:18446744073709551615"],
    ["a zero-padded id text", { item_id: "0123" }, "id:123"],
    ["a numeric id", { item_id: 42 }, "id:42"],
    ["id 0 falls back to the placeholder", { item_id: "0", is_placeholder: true, def_index: 7 }, "placeholder:7"],
    ["no id: definition, paint kit, seed and wear", { def_index: 7, paint_index: 44, paint_seed: 661, paint_wear: 0.15 }, "def:7:44:661:0.15"],
    ["missing numbers as 0", { def_index: 7 }, "def:7:0:0:0"],
  ])("%s", (_n, item, key) => {
    expect(itemKey(item)).toBe(key);
  });

  it("prefixes the team for T and CT only", () => {
    expect([slotKey({ item_id: 5 }, "ct"), slotKey({ item_id: 5 }, "spec")]).toEqual(["ct:id:5", "id:5"]);
  });

  it("treats the reserved name, with a trailing blank, as no name", () => {
    expect(customNameOf({ custom_name: "CS2 Quorvis " })).toBe("");
    expect(firstCustomName([{ custom_name: "cs2 quorvis" }, { custom_name: " Ace " }])).toBe("Ace");
  });

  it("customizable: weapons, knives and gloves with a definition, placeholders of knives and gloves only", () => {
    expect(isCustomizable({ type: "weapon", def_index: 7, is_placeholder: true })).toBe(false);
    expect(isCustomizable({ type: "weapon", def_index: 7, is_placeholder: true, item_id: "9" })).toBe(true);
    expect(isCustomizable({ type: "melee", def_index: 42, is_placeholder: true })).toBe(true);
    expect(isCustomizable({ type: "agent", def_index: 4613 })).toBe(false);
    expect(isCustomizable({ type: "weapon", def_index: 0 })).toBe(false);
  });
});

describe("originals and restore entries", () => {
  const demoItem = { item_id: "77", type: "weapon", def_index: 7, paint_index: 44, paint_seed: 661.8, paint_wear: 0.15, model: "ak47", custom_name: "CS2 Quorvis", keychains: [{ definition_id: 3 }], stickers: [{ sticker_id: 1 }], observed_teams: ["t", "ct"] };
  it("snapshots the demo's finish for one team and restores exactly that finish", () => {
    const original = originalSnapshot(demoItem, "t");
    expect(original).toMatchObject({ item_id: "77", paint_index: 44, custom_name: "", keychain: { definition_id: 3 }, observed_teams: ["t"] });
    const restore = restoreEntry(original);
    expect(restore).toMatchObject({ def_index: 7, paint_index: 44, paint_seed: 661, paint_wear: 0.15, restore: true });
    expect(withoutRestoreFlags({ "t:id:77": restore })["t:id:77"]).not.toHaveProperty("restore");
  });
});

describe("team loadouts", () => {
  const placeholders = [
    { type: "melee", def_index: 59, model: "knife_t", is_placeholder: true },
    { type: "glove", def_index: 5028, model: "t_gloves", is_placeholder: true },
    { type: "weapon", def_index: 7, model: "ak47", is_placeholder: true },
    { type: "weapon", def_index: 4, model: "glock", is_placeholder: true },
  ];
  it("replaces placeholders by what was seen and drops unused weapon placeholders", () => {
    const observed = [
      { type: "weapon", def_index: 7, model: "ak47", item_id: "1" },
      { type: "melee", def_index: 507, model: "knife_karambit", item_id: "2" },
      { type: "weapon", def_index: 9, model: "awp", item_id: "3" },
    ];
    const list = teamLoadout(placeholders, observed, "en");
    expect(list.map((i) => i.model)).toEqual(["knife_karambit", "t_gloves", "awp", "ak47"]);
  });

  it("orders knives, gloves, snipers, rifles, SMGs, shotguns, machine guns, pistols, others", () => {
    const models = ["deagle", "negev", "nova", "mp9", "ak47", "awp", "taser"].map((model, i) => ({ type: "weapon", model, def_index: i + 1 }));
    expect(sortCosmeticItems([...models, { type: "glove", def_index: 1 }, { type: "melee", def_index: 1 }], "en").map((i) => i.model ?? i.type)).toEqual(["melee", "glove", "awp", "ak47", "mp9", "nova", "negev", "deagle", "taser"]);
  });

  it("names the exterior by wear", () => {
    expect([0.069, 0.07, 0.149, 0.37, 0.44, 0.45].map(exteriorKey)).toEqual(["factoryNew", "minimalWear", "minimalWear", "fieldTested", "wellWorn", "battleScarred"]);
  });
});

describe("saved plans", () => {
  const items = [
    { item_id: "123", type: "weapon", def_index: 7, paint_index: 44, observed_teams: ["ct"] },
    { item_id: "9", type: "melee", def_index: 507, paint_index: 0, catalog_id: 5, observed_teams: ["t", "ct"] },
  ];
  it("maps a zero-padded id key onto the slot of the same item with its team prefix", () => {
    expect(planSlotKeys({ slot_key: "ct:id:0123", original: { item_id: 123 } }, items)).toEqual(["ct:id:123"]);
  });

  it("expands a key without a team to the observed teams, and finds the item carrying the replacement", () => {
    const plan = { slot_key: "id:9", original: { item_id: "9", observed_teams: ["t", "ct"] }, replacement: { type: "melee", catalog_id: 5 } };
    expect(planSlotKeys(plan, items)).toEqual(["t:id:9", "ct:id:9"]);
    expect(planSlotKeys({ slot_key: " " }, items)).toEqual([]);
    const replacements = replacementsFromPlan({ items: [plan, { slot_key: "ct:id:123", original: { item_id: "123" } }] }, items)!;
    expect(Object.keys(replacements)).toEqual(["t:id:9", "ct:id:9"]);
    const originals = originalsFromPlan({ items: [plan] }, items);
    expect(originals["t:id:9"].observed_teams).toEqual(["t"]);
    expect(replacementsFromPlan({ items: [] }, items)).toBeNull();
  });

  it("turns failed saves into a result with a known code", () => {
    const known = Object.assign(new Error("x"), { response: { data: { detail: { code: "COSMETICS_SKIN_CORE_UNAVAILABLE" } } } });
    expect(failedSaveAnswer(known)).toEqual({ ok: false, partial: false, plan: null, succeeded: [], failed: [], error_code: "COSMETICS_SKIN_CORE_UNAVAILABLE" });
    expect(failedSaveAnswer(new Error("network")).error_code).toBe("COSMETICS_SKIN_REWRITE_FAILED");
    expect([saveErrorKey("COSMETICS_DEMO_INCOMPLETE_FOR_SKIN_REWRITE"), saveErrorKey("OTHER")]).toEqual(["analysis.cosmetics.saveDemoIncomplete", "analysis.cosmetics.saveFailedLogged"]);
  });

  it("reads a legacy single music kit as both sides", () => {
    expect(normaliseLoadout({ music_kit: 3, agent_t: 4613 })).toEqual({ agent_t: 4613, music_kit_t: 3, music_kit_ct: 3 });
  });
});

describe("hover card placement", () => {
  it("centres under the card inside the window, or goes above when 230 px do not fit", () => {
    expect(hoverPosition({ left: 100, width: 170, top: 100, bottom: 200 }, { width: 1440, height: 900 })).toEqual({ left: 41, top: 204 });
    expect(hoverPosition({ left: 0, width: 40, top: 100, bottom: 200 }, { width: 1440, height: 900 }).left).toBe(8);
    expect(hoverPosition({ left: 600, width: 170, top: 700, bottom: 800 }, { width: 1440, height: 900 }).top).toBe(466);
  });
});
