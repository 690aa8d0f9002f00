// Draws the interface's own pictures (logos, map thumbnails, platform badges) in Chromium
// and writes them under public/. Run by hand when the pictures change; the results are
// committed.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../tests/support/chromium.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "public");
const MAPS = ["de_dust2", "de_mirage", "de_inferno", "de_ancient", "de_nuke", "de_anubis", "de_overpass", "de_train", "de_cache", "de_vertigo", "thumbnail_unknown"];
const SOURCES = [
  ["faceit-black", "F", "#111", "#fff"], ["faceit-white", "F", "#fff", "#111"],
  ["5eplay", "5E", "#1f6feb", "#fff"],
  ["perfectworld-black", "PW", "#111", "#fff"], ["perfectworld-white", "PW", "#fff", "#111"],
  ["valve-black", "MM", "#111", "#fff"], ["valve-white", "MM", "#fff", "#111"],
  ["esl-black", "L", "#111", "#fff"], ["esl-white", "L", "#fff", "#111"],
  ["esea-black", "EA", "#111", "#fff"], ["esea-white", "EA", "#fff", "#111"],
  ["blast", "B", "#e8590c", "#fff"], ["unknown", "?", "#475569", "#fff"],
];

function draw() {
  const hash = (s) => [...s].reduce((h, c) => (h * 31 + c.charCodeAt(0)) >>> 0, 7);
  const canvas = (w, h) => Object.assign(document.createElement("canvas"), { width: w, height: h });
  window.logo = (variant) => {
    const c = canvas(256, 256);
    const g = c.getContext("2d");
    const grad = g.createLinearGradient(0, 0, 256, 256);
    grad.addColorStop(0, variant ? "#7c3aed" : "#0077ef");
    grad.addColorStop(1, "#02dfff");
    g.fillStyle = "#080d16";
    g.beginPath();
    g.roundRect(0, 0, 256, 256, 56);
    g.fill();
    g.strokeStyle = grad;
    g.lineWidth = 22;
    g.beginPath();
    g.arc(128, 128, 76, Math.PI * 0.25, Math.PI * 1.85);
    g.stroke();
    g.fillStyle = grad;
    g.beginPath();
    g.moveTo(112, 88);
    g.lineTo(176, 128);
    g.lineTo(112, 168);
    g.closePath();
    g.fill();
    return c.toDataURL("image/png");
  };
  window.mapPicture = (name) => {
    const c = canvas(480, 270);
    const g = c.getContext("2d");
    let seed = hash(name);
    const rnd = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32);
    const hue = Math.floor(rnd() * 360);
    const unknown = name === "thumbnail_unknown";
    const bg = g.createLinearGradient(0, 0, 480, 270);
    bg.addColorStop(0, unknown ? "#1e293b" : `hsl(${hue} 45% 24%)`);
    bg.addColorStop(1, unknown ? "#0f172a" : `hsl(${(hue + 50) % 360} 55% 12%)`);
    g.fillStyle = bg;
    g.fillRect(0, 0, 480, 270);
    g.globalAlpha = 0.35;
    for (let i = 0; i < 14; i += 1) {
      g.strokeStyle = unknown ? "#334155" : `hsl(${(hue + i * 9) % 360} 60% 60%)`;
      g.lineWidth = 2;
      g.beginPath();
      const y = rnd() * 270;
      g.moveTo(0, y);
      for (let x = 0; x <= 480; x += 40) g.lineTo(x, y + Math.sin(x / 60 + i) * 22 + (rnd() - 0.5) * 18);
      g.stroke();
    }
    g.globalAlpha = 0.5;
    for (let i = 0; i < 6; i += 1) {
      g.fillStyle = unknown ? "#1e293b" : `hsl(${(hue + 180) % 360} 40% 35%)`;
      g.fillRect(rnd() * 440, rnd() * 230, 30 + rnd() * 90, 20 + rnd() * 50);
    }
    g.globalAlpha = 1;
    if (unknown) {
      g.fillStyle = "#64748b";
      g.font = "bold 72px sans-serif";
      g.textAlign = "center";
      g.textBaseline = "middle";
      g.fillText("?", 240, 135);
    }
    return c.toDataURL("image/webp", 0.82);
  };
  window.badge = (text, bg, fg) => {
    const c = canvas(64, 64);
    const g = c.getContext("2d");
    g.fillStyle = bg;
    g.beginPath();
    g.roundRect(2, 2, 60, 60, 14);
    g.fill();
    g.fillStyle = fg;
    g.font = `bold ${text.length > 1 ? 24 : 32}px sans-serif`;
    g.textAlign = "center";
    g.textBaseline = "middle";
    g.fillText(text, 32, 34);
    return c.toDataURL("image/png");
  };
}

const save = (file, dataUrl) => {
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, Buffer.from(dataUrl.split(",")[1], "base64"));
};

const context = await launchBrowser();
const page = await context.newPage();
await page.setContent("<html><body></body></html>");
await page.evaluate(draw);
save(join(root, "cs2-quorvis-logo.png"), await page.evaluate(() => window.logo(false)));
save(join(root, "cs2-quorvis-logo-new.png"), await page.evaluate(() => window.logo(true)));
for (const map of MAPS) save(join(root, "images", "maps", `${map}.webp`), await page.evaluate((m) => window.mapPicture(m), map));
for (const [file, text, bg, fg] of SOURCES) {
  save(join(root, "images", "sources", `${file}.png`), await page.evaluate(([t, b, f]) => window.badge(t, b, f), [text, bg, fg]));
}
await context.close();
console.log("pictures written");
