// The built interface on the real backend: the library lists the real recordings and the
// builder's whole match with the maps their headers name.
import assert from "node:assert/strict";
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
});
