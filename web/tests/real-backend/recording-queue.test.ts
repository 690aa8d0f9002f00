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

// Analyses a copy of the builder's match from the library, queues every clip of its first player
// and opens the queue through the sidebar (the queue lives in the page's memory); answers the clips.
async function queueAllClips(page: Page, name: string): Promise<Json[]> {
  const demo = (await app.addDemos({ [name]: SAMPLE })).find((i) => i.filename === name)!;
  await waitForFrame(page);
  const analysed = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${demo.id}/analyze`);
  await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("highlights").waitFor();
  const clips: Json[] = (await (await analysed).json()).players[demo.players[0].player_key].clips;
  await page.getByTestId("clip-selection-bar").getByRole("button", { name: "全选" }).click();
  await page.getByTestId("clip-selection-bar").getByRole("button", { name: `加入队列（${clips.length}）` }).click();
  await page.getByTestId("sidebar").locator('a[href="/queue"]').click();
  await page.getByTestId("queue-header").waitFor();
  return clips;
}

describe("recording queue page", () => {
  it("lists, searches, reorders and removes queued clips with their estimates", async () => {
    const page = await app.open("/library");
    const clips = await queueAllClips(page, "queue.dem");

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

  it("keeps the start off with the backend's reason, in the page's language, before anything is pressed", async () => {
    const page = await app.open("/library");
    await queueAllClips(page, "queue-start.dem");
    const start = page.getByTestId("start-recording");
    await expect.poll(() => start.isDisabled()).toBe(true);
    expect(await page.getByTestId("recording-unavailable").textContent()).toBe("本系统不提供此功能：此后端无法使用 OBS。");
    expect(await start.getAttribute("title")).toBe("此后端无法使用 OBS。");
    // nothing was asked of OBS: the quick check said it is not offered here
    expect(app.requests("POST", "/api/obs/config-check")).toEqual([]);
  });

  it("writes one clip's estimate the same way in its row, the inspector, the header and the dock", async () => {
    const page = await app.open("/library");
    const clips = await queueAllClips(page, "queue-one.dem");
    // keep one death: every fail clip is cut to the same short window
    const keep = clips.findIndex((c) => c.category === "fail");
    for (let i = clips.length - 1; i >= 0; i -= 1) {
      if (i !== keep) await page.getByTestId("queue-row").nth(i).getByRole("button", { name: "移出队列" }).click();
    }
    await expect.poll(() => page.getByTestId("queue-row").count()).toBe(1);
    const row = await page.getByTestId("row-estimate").textContent();
    expect(row).toMatch(/^~\d+s$/);
    expect(await page.getByTestId("stat-duration").textContent()).toBe(row);
    expect(await page.getByTestId("dock-estimate").textContent()).toBe(row);
    expect(await page.getByTestId("plan-summary").textContent()).toContain(`预计 ${row}`);
  });
});
