// Writes the interface's own kill-feed and HUD icons under public/hud-death-notice/: small
// SVG badges with a short label, one per weapon stem and kill modifier. Run by hand when the
// list changes; the results are committed.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const out = join(dirname(fileURLToPath(import.meta.url)), "..", "public", "hud-death-notice");
mkdirSync(out, { recursive: true });
const stems = ["breachcharge_projectile", "knife_survival_bowie", "knife_gypsy_jackknife", "m4a1_silencer_off", "m4a1_silencer",
  "usp_silencer_off", "usp_silencer", "knife_m9_bayonet", "knife_butterfly", "knife_falchion", "knife_stiletto",
  "knife_skeleton", "knife_widowmaker", "knife_karambit", "knife_outdoor", "knife_tactical", "knife_canis", "knife_ursus",
  "knife_cord", "knife_push", "knife_bowie", "knife_flip", "knife_gut", "knife_css", "frag_grenade", "smokegrenade", "hegrenade",
  "incgrenade", "flashbang", "hkp2000", "scar20", "sg556", "ssg08", "galilar", "sawedoff", "fiveseven", "revolver", "ump45",
  "mp5sd", "mac10", "tec9", "bizon", "p2000", "p250", "cz75a", "deagle", "elite", "famas", "glock", "g3sg1", "m249",
  "mag7", "molotov", "negev", "nova", "p90", "mp7", "mp9", "aug", "awp", "ak47", "m4a1", "xm1014", "decoy", "taser", "c4",
  "breachcharge", "tagrenade", "bayonet", "knife", "suicide", "defuser"];
const labels = { knife_: "KNF", smokegrenade: "SMK", hegrenade: "HE", incgrenade: "INC", flashbang: "FL", molotov: "MOL", decoy: "DEC",
  frag_grenade: "HE", c4: "C4", taser: "ZEUS", suicide: "☠", defuser: "KIT", breachcharge: "BRC", tagrenade: "TAG", bayonet: "KNF" };
const label = (s) => labels[s] ?? Object.entries(labels).find(([k]) => k.endsWith("_") && s.startsWith(k))?.[1] ?? s.replace(/_silencer(_off)?/, "-S").toUpperCase().slice(0, 6);
const badge = (text, colour = "#e2e8f0") => {
  const width = Math.max(28, 9 * [...text].length + 10);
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
