// Writes the interface's own kill-feed and HUD icons under public/hud-death-notice/: small
// SVG badges, one per weapon stem and kill modifier. A weapon's badge carries the weapon's
// English name from the interface's weapon table (src/lib/items/weapon-catalog.ts), whole;
// grenades, the bomb and the kit keep their short symbols. Run by hand when the list or the
// table changes (`node tools/make-kill-icons.mjs`); the results are committed.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(web, "public", "hud-death-notice");
mkdirSync(out, { recursive: true });

// The weapon table is TypeScript without imports: transpiled and loaded as it stands.
const table = ts.transpileModule(readFileSync(join(web, "src/lib/items/weapon-catalog.ts"), "utf8"), {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
}).outputText;
const { ITEM_BASES, itemByModel, resolveItemModel } = await import(`data:text/javascript;base64,${Buffer.from(table).toString("base64")}`);

// The kill feed's known stems, and the stem the table gives each of its weapons and knives.
const known = ["breachcharge_projectile", "knife_survival_bowie", "knife_gypsy_jackknife", "m4a1_silencer_off", "m4a1_silencer",
  "usp_silencer_off", "usp_silencer", "knife_m9_bayonet", "knife_butterfly", "knife_falchion", "knife_stiletto",
  "knife_skeleton", "knife_widowmaker", "knife_karambit", "knife_outdoor", "knife_tactical", "knife_canis", "knife_ursus",
  "knife_cord", "knife_push", "knife_bowie", "knife_flip", "knife_gut", "knife_css", "frag_grenade", "smokegrenade", "hegrenade",
  "incgrenade", "flashbang", "hkp2000", "scar20", "sg556", "ssg08", "galilar", "sawedoff", "fiveseven", "revolver", "ump45",
  "mp5sd", "mac10", "tec9", "bizon", "p2000", "p250", "cz75a", "deagle", "elite", "famas", "glock", "g3sg1", "m249",
  "mag7", "molotov", "negev", "nova", "p90", "mp7", "mp9", "aug", "awp", "ak47", "m4a1", "xm1014", "decoy", "taser", "c4",
  "breachcharge", "tagrenade", "bayonet", "knife", "suicide", "defuser"];
const stems = [...new Set([...known, ...ITEM_BASES.filter((e) => e.type !== "utility").map((e) => e.hud_stem)])];
const symbols = { smokegrenade: "SMK", hegrenade: "HE", frag_grenade: "HE", incgrenade: "INC", flashbang: "FL", molotov: "MOL", decoy: "DEC",
  c4: "C4", taser: "ZEUS", suicide: "☠", defuser: "KIT", breachcharge: "BRC", breachcharge_projectile: "BRC", tagrenade: "TAG" };
// Stems the table's name resolution would read as another item.
const models = { knife_bowie: "knife_survival_bowie" };
const label = (stem) => {
  if (symbols[stem]) return symbols[stem];
  const entry = itemByModel(models[stem] ?? resolveItemModel(stem));
  if (!entry || (entry.type !== "weapon" && entry.type !== "melee")) throw new Error(`no weapon named for the stem ${stem}`);
  return entry.name_en;
};
// Wide enough for the bold 11 px text at 7 px a character, with 6 px on either side.
const badge = (text, colour = "#e2e8f0") => {
  const width = Math.max(28, 7 * [...text].length + 12);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="20" viewBox="0 0 ${width} 20"><rect x="0.5" y="0.5" width="${width - 1}" height="19" rx="4" fill="none" stroke="${colour}" stroke-opacity="0.55"/><text x="${width / 2}" y="14" text-anchor="middle" font-family="Inter, Arial, sans-serif" font-size="11" font-weight="700" fill="${colour}">${text}</text></svg>\n`;
};
for (const s of stems) writeFileSync(join(out, `${s}.svg`), badge(label(s)));
const circle = (inner) => `<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">${inner}</svg>\n`;
writeFileSync(join(out, "headshot.svg"), circle('<circle cx="10" cy="10" r="8" fill="none" stroke="#f87171" stroke-width="2"/><circle cx="10" cy="10" r="2.5" fill="#f87171"/>'));
writeFileSync(join(out, "blindkill.svg"), circle('<path d="M2 10c3-5 13-5 16 0-3 5-13 5-16 0z" fill="none" stroke="#facc15" stroke-width="1.6"/><path d="M3 17L17 3" stroke="#facc15" stroke-width="1.6"/>'));
writeFileSync(join(out, "noscope.svg"), circle('<circle cx="10" cy="10" r="7" fill="none" stroke="#e2e8f0" stroke-width="1.6"/><path d="M10 2v16M2 10h16" stroke="#e2e8f0" stroke-width="1.2"/><path d="M3 17L17 3" stroke="#f87171" stroke-width="1.8"/>'));
writeFileSync(join(out, "jumpkill.svg"), circle('<path d="M10 3l5 6h-3v7H8V9H5z" fill="#38bdf8"/>'));
writeFileSync(join(out, "throughsmoke.svg"), circle('<circle cx="7" cy="11" r="4.5" fill="#94a3b8"/><circle cx="12" cy="8" r="5" fill="#cbd5e1"/><circle cx="13" cy="13" r="4" fill="#94a3b8"/>'));
writeFileSync(join(out, "penetrate.svg"), circle('<rect x="8" y="2" width="4" height="16" fill="#a8a29e"/><path d="M1 10h18" stroke="#f87171" stroke-width="2" stroke-dasharray="3 2"/>'));
writeFileSync(join(out, "armor.svg"), circle('<path d="M10 2l7 3v5c0 4-3 7-7 8-4-1-7-4-7-8V5z" fill="none" stroke="#e2e8f0" stroke-width="1.6"/>'));
writeFileSync(join(out, "armor_helmet.svg"), circle('<path d="M10 2l7 3v5c0 4-3 7-7 8-4-1-7-4-7-8V5z" fill="none" stroke="#e2e8f0" stroke-width="1.6"/><path d="M6 9a4 4 0 018 0z" fill="#e2e8f0"/>'));
console.log(`wrote ${stems.length + 8} icons`);
