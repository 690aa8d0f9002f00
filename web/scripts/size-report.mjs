// Reports the brotli size of what the first page load fetches before any page module:
// the document, the boot module, the application module with the frame and the
// dictionaries, their static imports and the style sheet. Fails above the budget.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const BUDGET_BYTES = 400 * 1024;
const dist = join(fileURLToPath(new URL("..", import.meta.url)), "dist");
const manifest = JSON.parse(readFileSync(join(dist, ".vite", "manifest.json"), "utf8"));

const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
const appKey = (manifest[entryKey].dynamicImports ?? []).find((k) => k.includes("app-root"));
if (!entryKey || !appKey) throw new Error("size report: entry or application module not found in the manifest");

const files = new Set(["index.html", "fonts/fonts.css"]);
const visit = (key) => {
  const chunk = manifest[key];
  if (!chunk || files.has(chunk.file)) return;
  files.add(chunk.file);
  (chunk.css ?? []).forEach((c) => files.add(c));
  (chunk.imports ?? []).forEach(visit);
};
visit(entryKey);
visit(appKey);

let total = 0;
const rows = [...files].map((file) => {
  const raw = readFileSync(join(dist, file));
  const br = brotliCompressSync(raw, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total += br;
  return { file, raw: raw.length, br };
});
for (const r of rows) console.log(`  ${r.file.padEnd(44)} ${String(r.raw).padStart(9)} B  ${String(r.br).padStart(8)} B brotli`);
console.log(`initial load: ${(total / 1024).toFixed(1)} KB brotli (budget ${BUDGET_BYTES / 1024} KB)`);
if (total > BUDGET_BYTES) {
  console.error("initial load is over budget");
  process.exit(1);
}
