// Draws the interface's own pictures of the recording preview in Chromium: a stylised scene
// seen from first person and over the shoulder in three appearances with sky masks, the sky
// pictures, x-ray outlines, HUD samples and skybox thumbnails. Run by hand when they change;
// the results are committed under public/.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../tests/support/chromium.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "public");
const refDir = join(root, "recording-preview", "game-reference");
const skyDir = join(root, "skyboxes");
mkdirSync(refDir, { recursive: true });
mkdirSync(skyDir, { recursive: true });
const SKIES = ["chroma_green", "chroma_blue", "cartoon", ...Array.from({ length: 10 }, (_, i) => `cartoon${i + 1}`)];

function draw() {
  const W = 840;
  const H = 525;
  const canvas = (w = W, h = H) => Object.assign(document.createElement("canvas"), { width: w, height: h });
  // The horizon line and walls of the scene; the sky is everything above the skyline.
  const skyline = (mode) => {
    const s = mode === "shoulder" ? 0.92 : 1;
    return [
      [0, 250 * s], [120, 250 * s], [120, 170 * s], [300, 170 * s], [300, 235 * s], [520, 235 * s], [520, 140 * s], [640, 140 * s], [640, 215 * s], [W, 215 * s],
    ];
  };
  const pathOf = (g, pts, close) => {
    g.beginPath();
    pts.forEach(([x, y], i) => (i ? g.lineTo(x, y) : g.moveTo(x, y)));
    if (close) {
      g.lineTo(W, 0);
      g.lineTo(0, 0);
      g.closePath();
    }
  };
  window.scene = (appearance, mode) => {
    const c = canvas();
    const g = c.getContext("2d");
    const rain = appearance === "rain";
    const sky = g.createLinearGradient(0, 0, 0, 260);
    sky.addColorStop(0, rain ? "#55606b" : "#6fa5d8");
    sky.addColorStop(1, rain ? "#8a939b" : "#cfe3f1");
    g.fillStyle = sky;
    g.fillRect(0, 0, W, H);
    const wall = rain ? "#8a7c66" : "#c9ab7d";
    g.fillStyle = wall;
    pathOf(g, [...skyline(mode), [W, 330], [0, 330]]);
    g.closePath();
    g.fill();
    g.fillStyle = rain ? "#6d624f" : "#a88b5e";
    for (let x = 0; x < W; x += 70) g.fillRect(x, 250, 3, 80);
    const floor = g.createLinearGradient(0, 330, 0, H);
    floor.addColorStop(0, rain ? "#5c574d" : "#b9a27a");
    floor.addColorStop(1, rain ? "#3c3a35" : "#8d7552");
    g.fillStyle = floor;
    g.fillRect(0, 330, W, H - 330);
    if (appearance === "waxed_reflection" || rain) {
      g.globalAlpha = rain ? 0.35 : 0.25;
      g.scale(1, -0.5);
      g.drawImage(c, 0, 0, W, 330, 0, -660 - 330 * 2 + 330, W, 330);
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.globalAlpha = 1;
    }
    if (mode === "shoulder") {
      g.fillStyle = "#2f3b4a";
      g.beginPath();
      g.ellipse(W * 0.42, H * 0.86, 90, 120, 0, 0, Math.PI * 2);
      g.fill();
      g.fillStyle = "#c79a7a";
      g.beginPath();
      g.arc(W * 0.42, H * 0.6, 34, 0, Math.PI * 2);
      g.fill();
    }
    if (rain) {
      g.strokeStyle = "rgba(220,230,240,0.35)";
      for (let i = 0; i < 260; i += 1) {
        const x = (i * 97) % W;
        const y = (i * 53) % H;
        g.beginPath();
        g.moveTo(x, y);
        g.lineTo(x - 4, y + 14);
        g.stroke();
      }
    }
    return c.toDataURL("image/webp", 0.8);
  };
  window.mask = (mode) => {
    const c = canvas();
    const g = c.getContext("2d");
    g.fillStyle = "#fff";
    pathOf(g, skyline(mode), true);
    g.fill();
    return c.toDataURL("image/webp", 0.9);
  };
  window.sky = (id, shoulder) => {
    const c = canvas();
    const g = c.getContext("2d");
    if (id.startsWith("chroma")) {
      g.fillStyle = id === "chroma_green" ? "#00b140" : "#0047bb";
      g.fillRect(0, 0, W, H);
      return c.toDataURL("image/webp", 0.9);
    }
    const n = Number(id.replace("cartoon", "")) || 0;
    const hue = (200 + n * 29) % 360;
    const grad = g.createLinearGradient(0, 0, 0, H);
    grad.addColorStop(0, `hsl(${hue} 70% 45%)`);
    grad.addColorStop(1, `hsl(${(hue + 40) % 360} 80% 78%)`);
    g.fillStyle = grad;
    g.fillRect(0, 0, W, H);
    g.fillStyle = "rgba(255,255,255,0.85)";
    for (let i = 0; i < 6; i += 1) {
      const x = ((i * 173 + n * 61) % W) + (shoulder ? 40 : 0);
      const y = 40 + ((i * 37 + n * 13) % 120);
      for (const [dx, r] of [[0, 26], [26, 34], [58, 24]]) {
        g.beginPath();
        g.arc(x + dx, y, r, 0, Math.PI * 2);
        g.fill();
      }
    }
    return c.toDataURL("image/webp", 0.8);
  };
  window.xray = (mode) => {
    const c = canvas();
    const g = c.getContext("2d");
    g.strokeStyle = "rgba(255,80,60,0.9)";
    g.lineWidth = 3;
    for (const [x, y] of mode === "shoulder" ? [[610, 230], [700, 250]] : [[560, 220], [690, 240], [380, 250]]) {
      g.beginPath();
      g.ellipse(x, y - 34, 11, 13, 0, 0, Math.PI * 2);
      g.moveTo(x - 16, y - 18);
      g.lineTo(x + 16, y - 18);
      g.lineTo(x + 12, y + 40);
      g.lineTo(x - 12, y + 40);
      g.closePath();
      g.stroke();
    }
    return c.toDataURL("image/webp", 0.9);
  };
  window.sample = (kind) => {
    const sizes = { "grenade-pip": [320, 200], "grenade-trajectory": [640, 320], "demo-controls": [1680, 86], radar: [512, 512], thumb: [320, 160] };
    const [w, h] = sizes[kind] ?? [320, 160];
    const c = canvas(w, h);
    const g = c.getContext("2d");
    if (kind === "grenade-pip") {
      g.fillStyle = "#1d2733";
      g.fillRect(0, 0, w, h);
      g.strokeStyle = "#ffd24a";
      g.lineWidth = 3;
      g.beginPath();
      g.moveTo(20, h - 20);
      g.quadraticCurveTo(w / 2, 0, w - 30, h - 50);
      g.stroke();
    } else if (kind === "grenade-trajectory") {
      g.strokeStyle = "rgba(255,210,74,0.9)";
      g.setLineDash([10, 8]);
      g.lineWidth = 4;
      g.beginPath();
      g.moveTo(20, h - 20);
      g.quadraticCurveTo(w / 2, -h / 2, w - 20, h - 40);
      g.stroke();
    } else if (kind === "demo-controls") {
      g.fillStyle = "rgba(10,14,20,0.85)";
      g.fillRect(0, 0, w, h);
      g.fillStyle = "#3b4656";
      g.fillRect(120, 38, w - 240, 10);
      g.fillStyle = "#02dfff";
      g.fillRect(120, 38, (w - 240) * 0.38, 10);
      g.fillStyle = "#fff";
      g.font = "28px sans-serif";
      g.fillText("▶  ⏸  ⏩", 20, 54);
    } else if (kind === "radar") {
      g.fillStyle = "#1b2430";
      g.fillRect(0, 0, w, h);
      g.fillStyle = "#4a5a6e";
      for (const [x, y, rw, rh] of [[60, 60, 140, 90], [260, 80, 180, 120], [90, 260, 120, 170], [280, 300, 150, 140], [200, 180, 90, 60]]) g.fillRect(x, y, rw, rh);
      g.fillStyle = "#8fb7ff";
      g.beginPath();
      g.arc(250, 250, 8, 0, Math.PI * 2);
      g.fill();
      return c.toDataURL("image/jpeg", 0.8);
    }
    return c.toDataURL("image/webp", 0.85);
  };
}

function save(file, dataUrl) {
  writeFileSync(file, Buffer.from(dataUrl.split(",")[1], "base64"));
}

const context = await launchBrowser();
const page = await context.newPage();
await page.setContent("<html><body></body></html>");
await page.evaluate(draw);
for (const appearance of ["default", "rain", "waxed_reflection"]) {
  for (const mode of ["world", "shoulder"]) {
    save(join(refDir, `${appearance}-${mode}.webp`), await page.evaluate(([a, m]) => window.scene(a, m), [appearance, mode]));
    save(join(refDir, `${appearance}-${mode}-sky-mask.webp`), await page.evaluate((m) => window.mask(m), mode));
  }
}
for (const id of SKIES) {
  save(join(refDir, `sky-${id}.webp`), await page.evaluate((s) => window.sky(s, false), id));
  save(join(refDir, `sky-${id}-shoulder.webp`), await page.evaluate((s) => window.sky(s, true), id));
  save(join(skyDir, `${id}.webp`), await page.evaluate((s) => window.sky(s, false), id));
}
for (const mode of ["world", "shoulder"]) save(join(refDir, `xray-${mode}.webp`), await page.evaluate((m) => window.xray(m), mode));
for (const kind of ["grenade-pip", "grenade-trajectory", "demo-controls"]) save(join(refDir, `${kind}.webp`), await page.evaluate((k) => window.sample(k), kind));
save(join(root, "recording-preview", "radar.jpg"), await page.evaluate(() => window.sample("radar")));
await context.close();
console.log(`recording preview pictures in ${refDir} and ${skyDir}`);
