// The built interface on the real backend: loading a demo completes its analysis and shows what
// the backend computed; the 2D replay draws the players where parse_ticks puts them; heatmap and
// cosmetics views render; a second open reads the cache and sends no analysis call.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchTestBrowser } from "../support/chromium.mjs";
import { pythonJson, startRealBackend } from "./real-backend.mjs";

const VIEW = { overview: 1, replay: 2, heatmap: 3, cosmetics: 9 };
const ANALYSIS_CALL = /\/api\/(demos\/\d+\/analyze|demo\/parse-multi)$/;

// Each player's X and Y at one tick, as the module reads them.
const POSITIONS = `
import json, sys, kestrix
rows = kestrix.DemoParser(sys.argv[1]).parse_ticks(["X", "Y", "Z"], ticks=[int(sys.argv[2])])
print(json.dumps([{"name": n, "x": x, "y": y, "z": z} for n, x, y, z in zip(rows["name"], rows["X"], rows["Y"], rows["Z"])]))
`;

const mapLabel = (map) => {
  const bare = String(map ?? "").replace(/^de_/i, "");
  return bare.charAt(0).toUpperCase() + bare.slice(1);
};

// The map frame a CS2RPL01 stream carries in its metadata (after the 16-byte head).
const streamTransform = (bytes) => JSON.parse(bytes.subarray(16, 16 + bytes.readUInt32LE(12)).toString("utf8")).map_transform;

// Percent of the map picture, as the replay view projects a world position.
const project = (p, t) => ({ x: ((p.x - t.pos_x) / t.scale / 1024) * 100, y: ((t.pos_y - p.y) / t.scale / 1024) * 100 });

describe("analysis on the real backend", () => {
  let backend;
  let browser;
  let items;
  before(async () => {
    backend = await startRealBackend();
    browser = await launchTestBrowser();
    items = (await backend.call("GET", "/api/demos/compact?limit=100&sort_key=filename&sort_dir=asc")).items;
  });
  after(async () => {
    await browser?.close();
    await backend?.close();
  });

  async function openPage() {
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    const analysisCalls = [];
    page.on("request", (r) => {
      if (r.method() === "POST" && ANALYSIS_CALL.test(new URL(r.url()).pathname)) analysisCalls.push(r.url());
    });
    page.on("pageerror", (e) => console.error("page error:", e.message));
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("sidebar").waitFor();
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    return { context, page, analysisCalls };
  }

  async function load(page, id) {
    const card = page.locator(`[data-testid="match-card"][data-demo-id="${id}"]`);
    await card.waitFor();
    await card.locator("input[type=checkbox]").check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("view-tabs").waitFor({ timeout: 240_000 });
    await page.getByTestId("match-summary").waitFor();
  }

  const tab = (page, name) => page.getByTestId("view-tabs").getByRole("tab").nth(VIEW[name]).click();

  it("completes the analysis of each demo with the map, score and kill counts the backend computed", async () => {
    for (const item of items) {
      const { context, page, analysisCalls } = await openPage();
      const answered = page.waitForResponse((r) => ANALYSIS_CALL.test(new URL(r.url()).pathname), { timeout: 240_000 });
      await load(page, item.id);
      const response = await answered;
      assert.equal(response.status(), 200, `${item.filename}: ${await response.text()}`);
      const ws = (await response.json()).analysis_workspace;
      const summary = await page.getByTestId("match-summary").textContent();
      assert.ok(summary.includes(mapLabel(ws.map_name)), `${item.filename}: "${summary}" lacks ${mapLabel(ws.map_name)}`);
      assert.equal(ws.map_name, item.map_name);
      assert.ok(summary.includes(`${ws.team_a_score} : ${ws.team_b_score}`), `${item.filename}: "${summary}"`);

      await tab(page, "overview");
      await page.getByTestId("overview").waitFor();
      const rows = await page.locator("table.scoreboard tbody tr").evaluateAll((trs) =>
        trs.map((tr) => [...tr.querySelectorAll("td")].slice(0, 3).map((td) => td.textContent.trim())),
      );
      const shown = Object.fromEntries(rows.map(([name, k, d]) => [name, [Number(k), Number(d)]]));
      const computed = Object.fromEntries(ws.players.map((p) => [p.name, [Number(p.kills ?? 0), Number(p.deaths ?? 0)]]));
      assert.deepEqual(shown, computed, item.filename);
      assert.equal(analysisCalls.length, 1, item.filename);
      await context.close();
    }
  });

  it("draws the players of a round where parse_ticks puts them", async () => {
    for (const item of items) {
      const { context, page } = await openPage();
      await load(page, item.id);
      await page.getByTestId("highlights").waitFor({ timeout: 240_000 });
      // The frame the replay draws in: the map's as the stream carries it (the replay file may grow it).
      const streamed = page.waitForResponse((r) => new URL(r.url()).pathname === "/api/demo/replay/binary" && r.ok(), { timeout: 240_000 });
      await tab(page, "replay");
      const transform = streamTransform(await (await streamed).body());
      await page.getByTestId("replay-player").waitFor();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="player-marker"]').length > 0, null, { timeout: 60_000 });
      const tick = Number(/Tick (\d+)/.exec(await page.getByTestId("replay-tick").textContent())[1]);
      const markers = await page.getByTestId("player-marker").evaluateAll((els) =>
        els.map((el) => ({ title: el.getAttribute("title"), left: parseFloat(el.style.left), top: parseFloat(el.style.top) })),
      );
      const truth = pythonJson(POSITIONS, item.path, String(tick));
      const minimum = item.filename === "builder-match.dem" ? 10 : 1;
      assert.ok(truth.length >= minimum, `${item.filename}: parse_ticks has ${truth.length} players at tick ${tick}`);
      assert.equal(markers.length, truth.length, item.filename);
      for (const player of truth) {
        const marker = markers.find((m) => m.title.startsWith(`${player.name} ·`));
        assert.ok(marker, `${item.filename}: no marker for ${player.name}`);
        const expected = project(player, transform);
        assert.ok(Math.abs(marker.left - expected.x) < 0.5 && Math.abs(marker.top - expected.y) < 0.5,
          `${item.filename}, ${player.name} at tick ${tick}: marker ${marker.left},${marker.top} vs ${expected.x},${expected.y}`);
      }
      await context.close();
    }
  });

  it("renders the heatmap and the cosmetics view of a reopened demo, which sends no analysis call", async () => {
    const item = items.find((i) => i.filename === "builder-match.dem");
    const first = await openPage();
    await load(first.page, item.id);
    await first.page.getByTestId("highlights").waitFor({ timeout: 240_000 });
    await first.context.close();

    // Reopening in a fresh window: the library record's cached analysis is read instead.
    const { context, page, analysisCalls } = await openPage();
    const cacheRead = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${item.id}` && r.request().method() === "GET");
    await load(page, item.id);
    assert.equal((await cacheRead).status(), 200);
    await page.getByTestId("highlights").waitFor();
    await tab(page, "heatmap");
    await page.getByTestId("heatmap").waitFor({ timeout: 60_000 });
    await page.getByTestId("heatmap-canvas").waitFor();
    assert.equal(await page.getByTestId("heatmap-nodata").count(), 0);
    assert.match(await page.getByTestId("heatmap-stats").textContent(), /[1-9]/);
    await page.getByTestId("roster-player").first().click();
    await tab(page, "cosmetics");
    await page.locator(".dc-view").waitFor({ timeout: 30_000 });
    assert.deepEqual(analysisCalls, [], "the second open asked for a new analysis");
    await context.close();
  });
});
