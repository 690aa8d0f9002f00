// The built interface on the real backend: the library lists the real recordings and the
// builder's whole match with the maps their headers name.
import assert from "node:assert/strict";
import { copyFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchTestBrowser } from "../support/chromium.mjs";
import { pythonJson, startRealBackend } from "./real-backend.mjs";

const HEADER_MAPS = `
import json, sys, kestrix
print(json.dumps({p.rsplit("/", 1)[-1]: kestrix.DemoParser(p).parse_header()["map_name"] for p in sys.argv[1:]}))
`;

describe("library on the real backend", () => {
  let backend;
  let browser;
  before(async () => {
    backend = await startRealBackend();
    browser = await launchTestBrowser();
  });
  after(async () => {
    await browser?.close();
    await backend?.close();
  });

  it("lists every recording and the builder match with its header's map", async () => {
    const maps = pythonJson(HEADER_MAPS, ...backend.demos.map((d) => `${backend.watch}/${d}`));
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("sidebar").waitFor();
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    const cards = page.getByTestId("match-card");
    await cards.first().waitFor();
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="match-card"]').length === n, backend.demos.length);
    for (const demo of backend.demos) {
      const card = cards.filter({ hasText: demo.replace(/\.dem$/, "") });
      const text = await card.first().textContent().catch(() => "");
      const shortMap = maps[demo].replace(/^(de|cs)_/, "");
      assert.ok(text.toLowerCase().includes(shortMap.toLowerCase()), `${demo}: card "${text}" lacks map ${shortMap}`);
    }
    const compact = await backend.call("GET", "/api/demos/compact?limit=100");
    assert.deepEqual(compact.items.map((i) => i.filename).sort(), backend.demos);
    assert.ok(compact.items.every((i) => i.status === "loaded"));
    await context.close();
  });

  it("names the path of a file that is gone, and a file that is no demo says why and offers no analysis", async () => {
    const gone = join(backend.watch, "gone.dem");
    copyFileSync(join(backend.watch, backend.demos[0]), gone);
    writeFileSync(join(backend.watch, "notes.dem"), "these are notes, not a recording\n");
    await backend.call("POST", "/api/demos/scan");
    const pending = await backend.call("GET", "/api/demos/discovered?limit=100");
    await backend.call("POST", "/api/demos/batch-ingest", { demo_ids: pending.items.map((i) => i.id) });
    rmSync(gone);
    await backend.call("POST", "/api/demos/scan");

    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    const goneCard = page.getByTestId("match-card").filter({ hasText: "gone" });
    await goneCard.waitFor();
    assert.equal(await goneCard.getByTestId("status-badge").getAttribute("title"), `Demo file not found: ${gone}`);
    assert.equal((await goneCard.getByTestId("card-copy").textContent()).trim(), `A copy of ${backend.demos[0]}`);

    const notes = page.getByTestId("match-card").filter({ hasText: "notes" });
    assert.equal((await notes.getByTestId("card-unreadable").textContent()).trim(), "Not a demo file");
    assert.equal(await notes.getByRole("button", { name: "Analyze" }).count(), 0);
    let summaries = 0;
    page.on("request", (r) => (summaries += r.url().includes("/api/demos/batch-summary") ? 1 : 0));
    await notes.click();
    await page.waitForTimeout(300);
    assert.equal(summaries, 0, "a card that is no demo started a load");

    await goneCard.click();
    const dialog = page.getByTestId("batch-error-dialog");
    await dialog.waitFor();
    assert.ok((await dialog.textContent()).includes(`Demo file not found: ${gone}`), await dialog.textContent());
    await context.close();
  });
});

describe("library on a real backend whose database was damaged", () => {
  let backend;
  let browser;
  before(async () => {
    backend = await startRealBackend({ prepare: (data) => writeFileSync(join(data, "vantora-library.sqlite3"), "damaged ".repeat(512)) });
    browser = await launchTestBrowser();
  });
  after(async () => {
    await browser?.close();
    await backend?.close();
  });

  it("tells once that the database was replaced, and the scan rebuilt the library", async () => {
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    const notice = page.getByTestId("library-notice");
    await notice.waitFor();
    const text = await notice.textContent();
    assert.match(text, /could not be read\. It was kept as .*vantora-library\.sqlite3\.damaged-/);
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="match-card"]').length === n, backend.demos.length);
    await page.reload();
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    await page.getByTestId("match-card").first().waitFor();
    assert.equal(await page.getByTestId("library-notice").count(), 0);
    await context.close();
  });
});
