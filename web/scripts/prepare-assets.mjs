// Copies the web fonts and their licence texts from the system's font packages into the
// served assets (public/fonts, public/licenses). Run before every build. Every weight the
// styles ask of the two families ships, so no text falls back to another face.
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const fontsDir = join(root, "public", "fonts");
const licensesDir = join(root, "public", "licenses");

const FONTS = [
  { family: "Inter", weight: 400, file: "/usr/share/fonts/opentype/inter/Inter-Regular.otf", format: "opentype" },
  { family: "Inter", weight: 500, file: "/usr/share/fonts/opentype/inter/Inter-Medium.otf", format: "opentype" },
  { family: "Inter", weight: 600, file: "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf", format: "opentype" },
  { family: "Inter", weight: 700, file: "/usr/share/fonts/opentype/inter/Inter-Bold.otf", format: "opentype" },
  { family: "Inter", weight: 800, file: "/usr/share/fonts/opentype/inter/Inter-ExtraBold.otf", format: "opentype" },
  { family: "JetBrains Mono", weight: 400, file: "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf", format: "truetype" },
  { family: "JetBrains Mono", weight: 500, file: "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf", format: "truetype" },
  { family: "JetBrains Mono", weight: 600, file: "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-SemiBold.ttf", format: "truetype" },
  { family: "JetBrains Mono", weight: 700, file: "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf", format: "truetype" },
  { family: "JetBrains Mono", weight: 800, file: "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-ExtraBold.ttf", format: "truetype" },
];
const LICENSES = [
  { from: "/usr/share/doc/fonts-inter/copyright", to: "inter-font.txt" },
  { from: "/usr/share/doc/fonts-jetbrains-mono/copyright", to: "jetbrains-mono-font.txt" },
  { from: join(root, "..", "shared-data", "item-data-license.txt"), to: "item-data.txt" },
];

const missing = [...FONTS.map((f) => f.file), ...LICENSES.map((l) => l.from)].filter((p) => !existsSync(p));
if (missing.length > 0) {
  console.error(`Missing font files:\n  ${missing.join("\n  ")}\nInstall fonts-inter and fonts-jetbrains-mono (scripts/install-deps.sh).`);
  process.exit(1);
}

mkdirSync(fontsDir, { recursive: true });
mkdirSync(licensesDir, { recursive: true });
const faces = [];
for (const font of FONTS) {
  const name = font.file.split("/").pop();
  copyFileSync(font.file, join(fontsDir, name));
  faces.push(
    `@font-face{font-family:"${font.family}";font-style:normal;font-weight:${font.weight};font-display:swap;src:url("/fonts/${name}") format("${font.format}")}`,
  );
}
writeFileSync(join(fontsDir, "fonts.css"), `${faces.join("\n")}\n`);
for (const licence of LICENSES) copyFileSync(licence.from, join(licensesDir, licence.to));
console.log(`prepared ${FONTS.length} fonts and ${LICENSES.length} licence texts`);
