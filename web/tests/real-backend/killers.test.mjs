// The built interface on the real backend, on the recording where a bot kills the recorded
// player (14090) and on a cut copy of its first half: the killer reads "a bot" wherever the
// kill is shown, the analysis says once that bots are not tracked, the replay's team panels hold
// only the players the demo gives, and the cut copy carries its "ends early" warning in the
// workspace and on its library card.
import assert from "node:assert/strict";
import { closeSync, existsSync, openSync, readSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchTestBrowser } from "../support/chromium.mjs";
import { RECORDINGS, startRealBackend } from "./real-backend.mjs";

const BOT_KILL_DEMO = join(RECORDINGS, "14090.dem");
const CUT_BYTES = 387718; // the first half of 14090.dem
const CUT_NAME = "14090-first-half.dem";
const VIEW = { highlights: 0, replay: 2, heatmap: 3, rounds: 6 };

describe("killers and cut files on the real backend", { skip: !existsSync(BOT_KILL_DEMO) && "needs the recording 14090.dem" }, () => {
  let backend;
  let browser;
  let items;
  before(async () => {
    backend = await startRealBackend();
    // The cut copy joins the watched folder and the library as a user's scan finds it.
    const head = Buffer.alloc(CUT_BYTES);
    const fd = openSync(BOT_KILL_DEMO, "r");
    readSync(fd, head, 0, CUT_BYTES, 0);
    closeSync(fd);
    writeFileSync(join(backend.watch, CUT_NAME), head);
    await backend.call("POST", "/api/demos/scan");
    const pending = await backend.call("GET", "/api/demos/discovered?limit=100");
    await backend.call("POST", "/api/demos/batch-ingest", { demo_ids: pending.items.map((i) => i.id) });
    items = (await backend.call("GET", "/api/demos/compact?limit=100")).items;
    browser = await launchTestBrowser();
  });
  after(async () => {
    await browser?.close();
    await backend?.close();
  });

  async function openDemo(filename) {
    const context = await browser.newContext({ locale: "en-US", viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    page.on("pageerror", (e) => console.error("page error:", e.message));
    await page.goto(`${backend.url}/library`);
    await page.getByTestId("sidebar").waitFor();
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    const item = items.find((i) => i.filename === filename);
    assert.ok(item, `${filename} is not in the library`);
    const card = page.locator(`[data-testid="match-card"][data-demo-id="${item.id}"]`);
    await card.waitFor();
    await card.locator("input[type=checkbox]").check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("view-tabs").waitFor({ timeout: 240_000 });
    await page.getByTestId("highlights").waitFor({ timeout: 240_000 });
    return { context, page, item };
  }
  const tab = (page, name) => page.getByTestId("view-tabs").getByRole("tab").nth(VIEW[name]).click();
  const warnings = (page) => page.getByTestId("analysis-warning").allTextContents();

  it("names the bot as the killer and says once that bots are not tracked", async () => {
    const { context, page } = await openDemo("14090.dem");
    const said = await warnings(page);
    assert.equal(said.length, 1, said.join(" | "));
    assert.match(said[0], /Players without a SteamID \(bots\) are not tracked/);
    assert.ok(!said.some((w) => w.includes("ends early")), said.join(" | "));

    // Partridge's death: a fail clip killed by a bot, not a suicide.
    const killer = await page.getByTestId("clip-killer").allTextContents();
    assert.deepEqual(killer.map((k) => k.trim()), ["Killed by: a bot"]);
    assert.ok(!(await page.getByTestId("highlights").textContent()).includes("Suicide"));

    // The round's kill feed: a bot kills Partridge, then a bot kills a bot; never the world.
    await tab(page, "rounds");
    await page.getByTestId("round-detail").waitFor();
    const events = await page.getByTestId("round-event").evaluateAll((rows) => rows.map((r) => r.textContent));
    assert.equal(events.length, 2, events.join(" | "));
    const actors = await page.getByTestId("round-event-actor").allTextContents();
    assert.deepEqual(actors.map((a) => a.trim()), ["a bot", "a bot"]);
    assert.ok(events[0].includes("Partridge"), events[0]);
    assert.ok(!events.some((e) => e.includes("World")), events.join(" | "));
    assert.ok(!(await page.getByTestId("round-detail").textContent()).includes("Round winner won"));
    // the round without a winner is named once in its title
    assert.equal(await page.getByTestId("round-detail-title").textContent(), "Round 1: no winner");

    // The 2D replay's team panels: Partridge alone, no filler rows for the bots.
    await tab(page, "replay");
    await page.getByTestId("replay-player").waitFor();
    await page.getByTestId("team-panel-b").getByTestId("player-slot").first().waitFor({ timeout: 60_000 });
    const slots = await page.locator('[data-testid="player-slot"]').allTextContents();
    assert.equal(slots.length, 1, slots.join(" | "));
    assert.ok(slots[0].includes("Partridge"), slots[0]);
    assert.match(await page.getByTestId("team-panel-a").textContent(), /No tracked player/);

    // The heatmap counts his death as the Players tab does.
    await tab(page, "heatmap");
    await page.getByTestId("heatmap-stats").waitFor({ timeout: 60_000 });
    assert.match(await page.getByTestId("heatmap-stats").textContent(), /0 K \/ 1 D/);
    await context.close();
  });

  it("says that the cut copy ends early, in the workspace and on its card", async () => {
    const { context, page, item } = await openDemo(CUT_NAME);
    const missing = [];
    page.on("response", (r) => r.status() === 404 && missing.push(new URL(r.url()).pathname));
    const workspaceTeamA = await page.locator("[data-testid='match-summary'] .team-a").first().evaluate((el) => getComputedStyle(el).color);
    const said = await warnings(page);
    assert.ok(said.some((w) => /^\s*This demo ends early: the file holds 379 KiB of the 757 KiB its header announces/.test(w)), said.join(" | "));
    await page.goto(`${backend.url}/library`);
    const card = page.locator(`[data-testid="match-card"][data-demo-id="${item.id}"]`);
    await card.getByTestId("card-ends-early").waitFor();
    assert.match(await card.getByTestId("card-ends-early").textContent(), /This demo ends early/);
    // Team A has one colour on the card and in the workspace; no picture is asked for that the
    // interface does not ship (cs_italy has none: the unknown map's thumbnail shows).
    assert.equal(await card.locator(".team-a").evaluate((el) => getComputedStyle(el).color), workspaceTeamA);
    assert.match(await card.locator(".card-map img").getAttribute("src"), /thumbnail_unknown\.webp$/);
    assert.deepEqual(missing.filter((p) => p.startsWith("/images/")), []);
    const whole = items.find((i) => i.filename === "14090.dem");
    const wholeCard = page.locator(`[data-testid="match-card"][data-demo-id="${whole.id}"]`);
    await wholeCard.waitFor();
    assert.equal(await wholeCard.getByTestId("card-ends-early").count(), 0);
    await context.close();
  });
});
