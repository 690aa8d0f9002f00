// The recording queue page on the real backend, holding the clips the backend's analysis of a copy
// of the builder's match gave one player (recording itself needs the game: its tests run on the
// test backend).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE = readFileSync(join(INSTALLATION, "data/sample.dem"));
type Json = Record<string, any>;

const rows = (page: Page) => page.getByTestId("queue-row").locator(".queue-row-title").allTextContents();

describe("recording queue page", () => {
  it("lists, searches, reorders and removes queued clips with their estimates", async () => {
    const demo = (await app.addDemos({ "queue.dem": SAMPLE })).find((i) => i.filename === "queue.dem")!;
    const page = await app.open("/library");
    await waitForFrame(page);
    const analysed = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${demo.id}/analyze`);
    await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("highlights").waitFor();
    const answer = await analysed;
    const clips: Json[] = (await answer.json()).players[demo.players[0].player_key].clips;
    await page.getByTestId("clip-selection-bar").getByRole("button", { name: "全选" }).click();
    await page.getByTestId("clip-selection-bar").getByRole("button", { name: `加入队列（${clips.length}）` }).click();
    await page.getByTestId("sidebar").locator('a[href="/queue"]').click();
    await page.getByTestId("queue-header").waitFor();

    const titles = clips.map((c) => c.title);
    expect(await rows(page)).toEqual(titles);
    const facts = await page.locator(".queue-row-facts").allTextContents();
    clips.forEach((c, i) => expect(facts[i]).toContain(`第 ${c.round} 回合`));
    // every death is cut to the same window, so its estimate is the same
    const estimates = await page.getByTestId("row-estimate").allTextContents();
    for (const e of estimates) expect(e).toMatch(/^~\d+s$/);
    const fails = clips.map((c, i) => (c.category === "fail" ? estimates[i] : null)).filter(Boolean);
    expect(new Set(fails).size).toBe(1);
    expect(await page.getByTestId("stat-clips").textContent()).toBe(String(clips.length));
    expect(await page.getByTestId("queue-list-title").textContent()).toBe("拖动调整录制顺序");

    const last = clips.length - 1;
    await page.getByTestId("queue-row").nth(last).dragTo(page.getByTestId("queue-row").nth(0));
    await expect.poll(() => rows(page)).toEqual([titles[last], ...titles.slice(0, last)]);
    // the search reads the clip's kind among its fields: "fail" finds the deaths
    await page.getByTestId("queue-search").fill("fail");
    const deaths = clips.filter((c) => c.category === "fail").map((c) => c.title);
    await expect.poll(async () => (await rows(page)).sort()).toEqual([...deaths].sort());
    expect(await page.getByTestId("drag-handle").count()).toBe(0);
    expect(await page.getByTestId("queue-list-title").textContent()).toBe("搜索或筛选时无法拖动排序");
    await page.getByTestId("queue-search").fill("");
    await page.getByTestId("queue-row").filter({ hasText: titles[0] }).getByRole("button", { name: "移出队列" }).click();
    expect(await rows(page)).toEqual([titles[last], ...titles.slice(1, last)]);
    expect(await page.getByTestId("sidebar").locator('a[href="/queue"] .nav-badge').textContent()).toBe(String(clips.length - 1));
  });
});
