// Measures the interface in Chromium against the test backend and records a Playwright
// trace (test-results/perf-trace.zip): the frame's first paint after navigation, and the
// time from the configuration answer until 50 library cards render and answer a click.
// Needs a build (npm run build). Prints medians of several runs.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchTestBrowser } from "../tests/support/chromium.mjs";
import { libraryItem } from "../tests/support/fixtures.mjs";
import { startTestBackend } from "../tests/support/test-backend.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const RUNS = Number(process.env.PERF_RUNS || 5);
const CARDS = 50;

const backend = await startTestBackend({ distDir: join(root, "dist") });
backend.state.library = Array.from({ length: CARDS }, (_, i) => libraryItem(i + 1));
// one page of 50 cards, whatever page size the interface asks for
backend.override("GET", "/api/demos/compact", { body: { items: backend.state.library, total: CARDS } });

const browser = await launchTestBrowser();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const firstPaints = [];
const framePaints = [];
const cardTimes = [];
mkdirSync(join(root, "test-results"), { recursive: true });

for (let run = 0; run < RUNS; run += 1) {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  if (run === 0) await context.tracing.start({ screenshots: true, snapshots: true });
  const page = await context.newPage();
  await page.addInitScript((cards) => {
    window.__perf = { cardsAt: null, clickedAt: null, frameAt: null };
    const check = () => {
      if (window.__perf.frameAt === null && document.querySelector('[data-testid="sidebar"]')) {
        window.__perf.frameAt = -1;
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__perf.frameAt = performance.now())));
      }
      const list = document.querySelectorAll('[data-testid="match-card"]');
      if (window.__perf.cardsAt === null && list.length >= cards) {
        window.__perf.cardsAt = performance.now();
        const box = list[list.length - 1].querySelector('input[type="checkbox"]');
        box.addEventListener("change", () => (window.__perf.clickedAt ??= performance.now()), { once: true });
        setTimeout(() => box.click(), 0);
      }
    };
    new MutationObserver(check).observe(document, { childList: true, subtree: true });
  }, CARDS);
  await page.goto(`${backend.url}/library`);
  await page.waitForFunction(() => window.__perf.clickedAt !== null, null, { timeout: 15_000 });
  const m = await page.evaluate(() => {
    const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-paint")?.startTime ?? null;
    const config = performance
      .getEntriesByType("resource")
      .filter((e) => new URL(e.name).pathname === "/api/config")
      .at(-1);
    return { paint, configEnd: config?.responseEnd ?? null, ...window.__perf };
  });
  firstPaints.push(m.paint);
  framePaints.push(m.frameAt);
  cardTimes.push(m.clickedAt - m.configEnd);
  if (run === 0) await context.tracing.stop({ path: join(root, "test-results", "perf-trace.zip") });
  await context.close();
}

await browser.close();
await backend.close();
console.log(`first paint after navigation: median ${median(firstPaints).toFixed(0)} ms (runs: ${firstPaints.map((x) => x.toFixed(0)).join(", ")}; budget 500 ms)`);
console.log(`frame (sidebar, title bar, workspace) painted after navigation: median ${median(framePaints).toFixed(0)} ms (runs: ${framePaints.map((x) => x.toFixed(0)).join(", ")}; budget 500 ms)`);
console.log(`${CARDS} cards interactive after the configuration answer: median ${median(cardTimes).toFixed(0)} ms (runs: ${cardTimes.map((x) => x.toFixed(0)).join(", ")}; budget 1000 ms)`);
console.log("trace: test-results/perf-trace.zip");
