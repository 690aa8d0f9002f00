#!/usr/bin/env node
// Writes the item catalog that the interface and the backend read from the item data tables
// (by default into shared-data/, beside its licence).
//
// Usage: node tools/generate-item-catalog.mjs ITEMS_DIR [OUTPUT_JSON] [--check]
//
// ITEMS_DIR holds definitions.json, paints.json, items.json, rarities.json, phases.json,
// musics.json, agents_model_names.tsv and zh/ (definitions, paints and musics with Chinese
// names). What the tables do not say (model keys, categories, teams, default equipment) comes
// from the curated weapon, knife and glove lists below. With --check the output is compared
// with OUTPUT_JSON instead of written: exit 1 when they differ.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

// def → [model, category, teams (0 T, 1 CT, 2 both), default equipment]
const WEAPONS = {
  1: ["deagle", "secondary", 2, true], 2: ["elite", "secondary", 2, true], 3: ["fiveseven", "secondary", 1, true],
  4: ["glock", "secondary", 0, true], 7: ["ak47", "rifle", 0, true], 8: ["aug", "rifle", 1, true], 9: ["awp", "rifle", 2, true],
  10: ["famas", "rifle", 1, true], 11: ["g3sg1", "rifle", 0, true], 13: ["galilar", "rifle", 0, true], 14: ["m249", "heavy", 2, true],
  16: ["m4a1", "rifle", 1, true], 17: ["mac10", "smg", 0, true], 19: ["p90", "smg", 2, true], 23: ["mp5sd", "smg", 2, true],
  24: ["ump45", "smg", 2, true], 25: ["xm1014", "heavy", 2, true], 26: ["bizon", "smg", 2, true], 27: ["mag7", "heavy", 1, true],
  28: ["negev", "heavy", 2, true], 29: ["sawedoff", "heavy", 0, true], 30: ["tec9", "secondary", 0, true], 31: ["taser", "equipment", 2, true],
  32: ["hkp2000", "secondary", 1, true], 33: ["mp7", "smg", 2, true], 34: ["mp9", "smg", 1, true], 35: ["nova", "heavy", 2, true],
  36: ["p250", "secondary", 2, true], 38: ["scar20", "rifle", 1, true], 39: ["sg556", "rifle", 0, true], 40: ["ssg08", "rifle", 2, true],
  49: ["c4", "c4", 0, true], 60: ["m4a1_silencer", "rifle", 1, true], 61: ["usp_silencer", "secondary", 1, true],
  63: ["cz75a", "secondary", 2, true], 64: ["revolver", "secondary", 2, true],
};
// def → [model, teams, default knife]
const KNIVES = {
  42: ["knife", 1, true], 59: ["knife_t", 0, true], 500: ["bayonet", 2, false], 503: ["knife_css", 2, false], 505: ["knife_flip", 2, false],
  506: ["knife_gut", 2, false], 507: ["knife_karambit", 2, false], 508: ["knife_m9_bayonet", 2, false], 509: ["knife_tactical", 2, false],
  512: ["knife_falchion", 2, false], 514: ["knife_survival_bowie", 2, false], 515: ["knife_butterfly", 2, false], 516: ["knife_push", 2, false],
  517: ["knife_cord", 2, false], 518: ["knife_canis", 2, false], 519: ["knife_ursus", 2, false], 520: ["knife_gypsy_jackknife", 2, false],
  521: ["knife_outdoor", 2, false], 522: ["knife_stiletto", 2, false], 523: ["knife_widowmaker", 2, false], 525: ["knife_skeleton", 2, false],
  526: ["knife_kukri", 2, false],
};
// def → [model, teams, default gloves]
const GLOVES = {
  4725: ["studded_brokenfang_gloves", 2, false], 5027: ["studded_bloodhound_gloves", 2, false], 5028: ["t_gloves", 0, true],
  5029: ["ct_gloves", 1, true], 5030: ["sporty_gloves", 2, false], 5031: ["slick_gloves", 2, false], 5032: ["leather_handwraps", 2, false],
  5033: ["motorcycle_gloves", 2, false], 5034: ["specialist_gloves", 2, false], 5035: ["studded_hydra_gloves", 2, false],
};
const MUSIC_KIT_DEF = 1314;
const COVERT = "#eb4b4b";
const STOCK = "#ded6cc";
const FINISH_ID_BASE = 100000;
const MUSIC_ID_BASE = 2100000000;

const [itemsDir, output = "../shared-data/item-catalog.json", flag] = process.argv.slice(2);
if (!itemsDir) {
  console.error("usage: generate-item-catalog.mjs ITEMS_DIR [OUTPUT_JSON] [--check]");
  process.exit(2);
}
const read = (name) => JSON.parse(readFileSync(join(itemsDir, name), "utf8"));
const defs = read("definitions.json");
const paints = read("paints.json");
const items = read("items.json");
const rarities = read("rarities.json");
const phases = read("phases.json");
const musics = read("musics.json");
const zhDefs = read("zh/definitions.json");
const zhPaints = read("zh/paints.json");
const zhMusics = read("zh/musics.json");
const agents = readFileSync(join(itemsDir, "agents_model_names.tsv"), "utf8")
  .trim()
  .split("\n")
  .slice(1)
  .map((line) => line.split("\t"))
  .map(([def, , model]) => ({ def: Number(def), model }));

const colour = (rarity) => rarities[String(rarity)]?.color ?? STOCK;
const zhName = (table, key) => table[String(key)]?.name_zh ?? "";

const records = [];
function baseRecord(def, type, model, category, teams, free) {
  const d = defs[String(def)] ?? {};
  const rarity = type === "weapon" || free ? STOCK : COVERT;
  records.push({
    id: def, baseId: null, def, index: 0, model, type, nameEn: d.name ?? model, nameZh: zhName(zhDefs, def), altName: "",
    image: "", rarity, category, teams, wearMin: null, wearMax: null, free, base: true,
  });
}
function finishRecord(def, paint, type, model, category, teams, image) {
  const d = defs[String(def)] ?? {};
  const p = paints[String(paint)];
  if (!p) return;
  const zhBase = zhName(zhDefs, def);
  const zhFinish = zhName(zhPaints, paint);
  records.push({
    id: paint * FINISH_ID_BASE + def, baseId: def, def, index: paint, model, type,
    nameEn: `${d.name ?? model} | ${p.name}`,
    nameZh: zhBase && zhFinish ? `${zhBase} | ${zhFinish}` : "",
    altName: p.phase ? phases[String(p.phase)] ?? "" : "",
    image: image ?? "", rarity: type === "weapon" ? colour(p.rarity) : COVERT, category, teams,
    wearMin: typeof p.wear_min === "number" ? p.wear_min : null, wearMax: typeof p.wear_max === "number" ? p.wear_max : null,
    free: false, base: false,
  });
}

for (const [def, [model, category, teams, free]] of Object.entries(WEAPONS)) baseRecord(Number(def), "weapon", model, category, teams, free);
for (const [def, [model, teams, free]] of Object.entries(KNIVES)) baseRecord(Number(def), "melee", model, "", teams, free);
for (const [def, [model, teams, free]] of Object.entries(GLOVES)) baseRecord(Number(def), "glove", model, "", teams, free);

const finishes = Object.values(items)
  .filter((i) => i.paint !== undefined)
  .map((i) => ({ def: Number(i.def), paint: Number(i.paint), image: i.image }))
  .sort((a, b) => a.def - b.def || a.paint - b.paint);
for (const f of finishes) {
  if (WEAPONS[f.def] && WEAPONS[f.def][1] !== "c4" && WEAPONS[f.def][1] !== "equipment") {
    const [model, category, teams] = WEAPONS[f.def];
    finishRecord(f.def, f.paint, "weapon", model, category, teams, f.image);
  } else if (KNIVES[f.def]) {
    finishRecord(f.def, f.paint, "melee", KNIVES[f.def][0], "", 2, f.image);
  } else if (GLOVES[f.def]) {
    finishRecord(f.def, f.paint, "glove", GLOVES[f.def][0], "", 2, f.image);
  }
}

for (const a of agents) {
  const d = defs[String(a.def)] ?? {};
  const teams = a.model.includes("_ctm_") ? 1 : a.model.includes("_tm_") ? 0 : 2;
  records.push({
    id: a.def, baseId: null, def: a.def, index: 0, model: a.model, type: "agent", nameEn: d.name ?? a.model, nameZh: zhName(zhDefs, a.def),
    altName: "", image: "", rarity: colour(d.rarity), category: "", teams, wearMin: null, wearMax: null, free: false, base: true,
  });
}
for (const [kit, name] of Object.entries(musics)) {
  records.push({
    id: MUSIC_ID_BASE + Number(kit), baseId: null, def: MUSIC_KIT_DEF, index: Number(kit), type: "musickit", nameEn: `Music Kit | ${name}`,
    nameZh: zhName(zhMusics, kit) ? `音乐盒 | ${zhName(zhMusics, kit)}` : "", altName: "", image: "", rarity: colour(3), category: "",
    teams: 2, wearMin: null, wearMax: null, free: false, base: false,
  });
}

const ids = new Set();
for (const r of records) {
  if (ids.has(r.id)) throw new Error(`duplicate catalog id ${r.id}`);
  ids.add(r.id);
}
const text = `${JSON.stringify(records)}\n`;
// The item data's licence travels with the catalog made from it.
const licence = readFileSync(join(itemsDir, "LICENSE-cs2-items-schema.txt"), "utf8");
const licenceOutput = join(dirname(output), "item-data-license.txt");
if (flag === "--check") {
  for (const [file, expected] of [[output, text], [licenceOutput, licence]]) {
    if (readFileSync(file, "utf8") !== expected) {
      console.error(`${file} is not what the item data gives; run the generator again`);
      process.exit(1);
    }
  }
} else {
  writeFileSync(output, text);
  writeFileSync(licenceOutput, licence);
}
const count = (type) => records.filter((r) => r.type === type).length;
console.log(`${records.length} catalog records: ${count("weapon")} weapon, ${count("melee")} melee, ${count("glove")} glove, ${count("agent")} agent, ${count("musickit")} music kit`);
