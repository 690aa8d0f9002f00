// The library page on the real backend: the list's queries, paging, card loads, deleting,
// watched folders and the pending ingest, with the answers the backend gives.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { hasFocus, waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE = readFileSync(join(INSTALLATION, "data/sample.dem"));

async function openLibrary(options: Parameters<typeof app.open>[1] = {}) {
  const page = await app.open("/library", options);
  await waitForFrame(page);
  await page.getByTestId("match-card").first().waitFor();
  return page;
}

const lastCompact = () => app.requests("GET", "/api/demos/compact").at(-1)!;
const cardIds = (page: Page) => page.getByTestId("match-card").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-demo-id")));

describe("library list", () => {
  it("sends the filters as the exact query", async () => {
    const page = await openLibrary();
    await page.getByTestId("toggle-advanced").click();
    await page.getByTestId("adv-minKills").fill("-1");
    await page.getByTestId("adv-minKd").fill("1.5");
    await page.getByTestId("adv-playerQuery").fill(" Nova ");
    await page.getByTestId("filter-map").selectOption("de_nuke");
    await page.getByTestId("filter-status").selectOption("done");
    await expect.poll(() => lastCompact().query).toEqual({
      limit: "12",
      offset: "0",
      sort_key: "library",
      sort_dir: "desc",
      map_name: "de_nuke",
      status: "done",
      player_query: "Nova",
      min_kd: "1.5",
    });
    await page.getByTestId("adv-minKills").fill("3");
    await expect.poll(() => lastCompact().query.min_kills).toBe("3");
    await page.getByTestId("sort-key").selectOption("filename");
    await expect.poll(() => [lastCompact().query.sort_key, lastCompact().query.sort_dir]).toEqual(["filename", "asc"]);
  });

  it("commits a typed search after 400 ms and submits at once on Enter; the backend's answer is shown", async () => {
    const page = await openLibrary({ clock: true });
    await page.clock.pauseAt(Date.now() + 1000);
    const before = app.requests("GET", "/api/demos/compact").length;
    await page.getByTestId("library-search").fill("builder");
    await page.clock.runFor(300);
    expect(app.requests("GET", "/api/demos/compact").length).toBe(before);
    await page.clock.runFor(200);
    await expect.poll(() => lastCompact().query.q).toBe("builder");
    const builder = (await app.library()).find((i) => i.filename === "builder-match.dem")!;
    await expect.poll(() => cardIds(page)).toEqual([String(builder.id)]);
    await page.getByTestId("library-search").fill("14090");
    await page.getByTestId("library-search").press("Enter");
    await expect.poll(() => lastCompact().query.q).toBe("14090");
    await page.clock.runFor(1000);
    expect(app.requests("GET", "/api/demos/compact").filter((r) => r.query.q === "14090")).toHaveLength(1);
  });

  it("ignores an answer that arrives after a newer request", async () => {
    const page = await openLibrary();
    // no demo of the library is on Nuke: its late, empty answer must not replace Mirage's
    await app.intercept(page, "GET", "/api/demos/compact", { delay: 800, times: 1 });
    await page.getByTestId("filter-map").selectOption("de_nuke");
    await expect.poll(() => app.requests("GET", "/api/demos/compact").length).toBeGreaterThan(1);
    await page.getByTestId("filter-map").selectOption("de_mirage");
    const mirage = (await app.library()).filter((i) => i.map_name === "de_mirage").map((i) => String(i.id));
    await expect.poll(() => cardIds(page)).toEqual(mirage);
    await page.waitForTimeout(1200);
    expect(await cardIds(page)).toEqual(mirage);
  });

  it("ignores a card click while another card is loading", async () => {
    await app.addDemos({ "second-card.dem": SAMPLE }); // a second card, also without the recordings
    const page = await openLibrary();
    await app.intercept(page, "POST", "/api/demos/batch-summary", { delay: 1500, times: 1 });
    const cards = page.getByTestId("match-card");
    const first = Number(await cards.nth(0).getAttribute("data-demo-id"));
    await cards.nth(0).locator(".card-title").click();
    await cards.nth(1).locator(".card-title").click();
    await expect.poll(() => new URL(page.url()).pathname, { timeout: 8000 }).toBe("/analysis");
    expect(app.requests("POST", "/api/demos/batch-summary").map((r) => r.body)).toEqual([{ ids: [first], summary_only: true }]);
  });

  it("page jump keeps five digits, rejects 0 and clamps beyond the last page", async () => {
    // copies of the builder's match make the library three pages long (25 demos, with or
    // without the recordings)
    const copies = 2 * 12 + 1 - (await app.library()).length;
    const names = Array.from({ length: copies }, (_, i) => `page-${String(i + 1).padStart(2, "0")}.dem`);
    const items = await app.addDemos(Object.fromEntries(names.map((n) => [n, SAMPLE])));
    const pages = Math.ceil(items.length / 12);
    expect(pages).toBe(3);
    const page = await openLibrary();
    const jump = page.getByTestId("page-jump");
    await jump.fill("12a34567");
    expect(await jump.inputValue()).toBe("12345");
    await jump.fill("0");
    await jump.press("Enter");
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("请输入有效的页码");
    await jump.fill("99");
    await jump.press("Enter");
    await expect.poll(() => page.getByTestId("page-label").textContent()).toBe(`第 ${pages} / ${pages} 页`);
    await expect.poll(() => lastCompact().query.offset).toBe(String((pages - 1) * 12));
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain(`已跳到最后一页（第 ${pages} 页）`);
    await expect.poll(async () => (await cardIds(page)).length).toBe(items.length - (pages - 1) * 12);
  });
});

describe("card actions from the keyboard", () => {
  it("edits a remark: the field takes the focus, Escape closes it and gives the focus back, Save stores it", async () => {
    const page = await openLibrary();
    const card = page.getByTestId("match-card").first();
    const id = await card.getAttribute("data-demo-id");
    const button = card.getByRole("button", { name: "备注", exact: true });
    const field = card.getByTestId("remark-editor-text");
    await button.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(field)).toBe(true);
    await page.keyboard.type("eco round");
    await page.keyboard.press("Escape");
    await field.waitFor({ state: "detached" });
    expect(await hasFocus(button)).toBe(true);
    // opened again it holds the stored remark (none), not the dropped draft; Tab reaches Save
    await page.keyboard.press("Enter");
    await expect.poll(() => hasFocus(field)).toBe(true);
    expect(await field.inputValue()).toBe("");
    await page.keyboard.type("first half eco");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await expect.poll(() => app.requests("PATCH", `/api/demos/${id}/remark`).map((c) => c.body)).toEqual([{ remark: "first half eco" }]);
    await expect.poll(() => card.locator(".card-remark").textContent()).toBe("first half eco");
    expect(await hasFocus(button)).toBe(true);
  });

  it("says in the page's language why a demo cannot be played in the game here", async () => {
    const page = await openLibrary();
    await page.getByTestId("match-card").first().getByRole("button", { name: "在 CS2 中播放" }).click();
    const note = page.getByTestId("play-unavailable");
    await note.waitFor();
    expect(await note.textContent()).toBe("本系统不提供此功能此后端在没有 CS2 的环境中运行：录制、游戏内播放和 POV 均不可用。");
  });
});

describe("deleting", () => {
  it("stops a batch delete at the first failure and keeps the selection", async () => {
    const items = await app.addDemos({ "delete-a.dem": SAMPLE, "delete-b.dem": SAMPLE, "delete-c.dem": SAMPLE });
    const ids = ["delete-a.dem", "delete-b.dem", "delete-c.dem"].map((n) => items.find((i) => i.filename === n)!.id).sort((a, b) => a - b);
    const page = await openLibrary();
    await page.getByTestId("library-search").fill("delete-");
    await page.getByTestId("library-search").press("Enter");
    await expect.poll(async () => (await cardIds(page)).length).toBe(3);
    for (const id of ids) await page.locator(`[data-testid="match-card"][data-demo-id="${id}"] input[type=checkbox]`).check();
    await app.intercept(page, "DELETE", `/api/demos/${ids[1]}`, { status: 409, detail: "Demo is being analysed", times: 1 });
    await page.getByTestId("selection-bar").getByRole("button", { name: "批量删除" }).click();
    await page.getByRole("dialog").getByText("确定从库中删除所选的 3 个 Demo 吗？磁盘上的 Demo 文件会保留。").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "确认" }).click();
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toBe("批量删除中断：Demo is being analysed");
    expect(app.requests("DELETE", /^\/api\/demos\/\d+$/).map((r) => r.path)).toEqual([`/api/demos/${ids[0]}`, `/api/demos/${ids[1]}`]);
    expect(await page.getByTestId("selection-count").textContent()).toBe("已选 3 个");
    await expect.poll(() => page.locator(`[data-testid="match-card"][data-demo-id="${ids[0]}"]`).count()).toBe(0);
    expect((await app.library()).map((i) => i.id)).not.toContain(ids[0]);
  });

  it("removes one demo after confirmation and keeps its file", async () => {
    const items = await app.addDemos({ "delete-one.dem": SAMPLE });
    const id = items.find((i) => i.filename === "delete-one.dem")!.id;
    const page = await openLibrary();
    await page.getByTestId("library-search").fill("delete-one");
    await page.getByTestId("library-search").press("Enter");
    await page.locator(`[data-testid="match-card"][data-demo-id="${id}"]`).getByRole("button", { name: "从库中删除" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "确认" }).click();
    await expect.poll(() => page.locator(`[data-testid="match-card"][data-demo-id="${id}"]`).count()).toBe(0);
    expect(app.requests("DELETE", `/api/demos/${id}`)).toHaveLength(1);
    expect((await app.library()).map((i) => i.id)).not.toContain(id);
    expect(readFileSync(join(app.backend.watch, "delete-one.dem")).length).toBe(SAMPLE.length);
  });
});

describe("watched folders", () => {
  it("keeps one entry for a folder typed with a trailing slash, adds another and names a missing one", async () => {
    const watch = app.backend.watch;
    const other = join(app.backend.root, "more-demos");
    mkdirSync(other, { recursive: true });
    writeFileSync(join(other, "extra.dem"), SAMPLE);
    const page = await openLibrary();
    await page.getByTestId("btn-watch-paths").click();
    await page.getByTestId("watch-path").first().waitFor();
    await page.getByTestId("watch-manual").fill(`${watch}/`);
    await page.getByTestId("watch-add").click();
    await expect.poll(() => app.requests("PUT", "/api/config").length).toBe(1);
    expect(app.requests("PUT", "/api/config")[0].body).toEqual({ demo_watch_paths: [watch], demo_watch_scan_depth: 2 });
    // the add is over once the field is cleared (a second add during the save is ignored)
    await expect.poll(() => page.getByTestId("watch-manual").inputValue()).toBe("");
    expect(await page.getByTestId("watch-path").count()).toBe(1);

    await page.getByTestId("watch-manual").fill(other);
    await page.getByTestId("watch-add").click();
    await expect.poll(() => page.getByTestId("watch-path").count()).toBe(2);
    expect(app.requests("PUT", "/api/config").at(-1)!.body).toEqual({ demo_watch_paths: [watch, other], demo_watch_scan_depth: 2 });
    expect((await app.backend.call("GET", "/api/config")).demo_watch_paths).toEqual([watch, other]);

    const missing = join(app.backend.root, "missing");
    await page.getByTestId("watch-manual").fill(missing);
    await page.getByTestId("watch-add").click();
    const answer = await app.backend.call("POST", "/api/demos/watch-path/inspect", { path: missing, max_depth: 2 });
    expect(answer.valid).toBe(false);
    await expect.poll(() => page.getByTestId("watch-error").textContent()).toBe(answer.error);
    expect(app.requests("PUT", "/api/config")).toHaveLength(2);
  });
});

describe("pending ingest", () => {
  it("lists the demos that failed with the backend's reasons and keeps exactly those selected", async () => {
    const names = ["found-1000.dem", "found-1001.dem", "found-1002.dem", "found-1003.dem", "found-1004.dem"];
    for (const name of names) app.writeWatched(name, SAMPLE);
    await app.backend.call("POST", "/api/demos/scan");
    // two files are damaged after the scan found them
    for (const name of ["found-1001.dem", "found-1003.dem"]) app.writeWatched(name, Buffer.concat([SAMPLE.subarray(0, 16), Buffer.alloc(4096, 0xee)]));
    const page = await openLibrary();
    await page.getByTestId("btn-pending").click();
    const rows = page.getByTestId("ingest-row");
    await rows.first().waitFor();
    await page.getByTestId("ingest-search").fill("found-");
    await expect.poll(() => rows.count()).toBe(5);
    const byName = Object.fromEntries(
      (await rows.evaluateAll((r) => r.map((e) => [e.textContent, e.getAttribute("data-demo-id")]))).map(([text, id]) => [names.find((n) => text!.includes(n)), Number(id)]),
    );
    for (let i = 0; i < 5; i += 1) await rows.nth(i).click();
    await page.getByTestId("ingest-confirm").click();
    const ingest = await app.waitFor((r) => r.method === "POST" && r.path === "/api/demos/batch-ingest");
    expect([...ingest.body.demo_ids].sort()).toEqual(names.map((n) => byName[n]).sort());
    await expect.poll(() => page.getByTestId("ingest-message").textContent()).toMatch(/^已入库 3 个，2 个失败：/);
    // each failure with the backend's reason, in the backend's order
    const details = (await page.getByTestId("ingest-message").textContent())!.replace(/^已入库 3 个，2 个失败：/, "").split("；");
    expect(details.map((d) => d.split(": ")[0]).sort()).toEqual(["found-1001.dem", "found-1003.dem"]);
    for (const d of details) expect(d).toMatch(/^found-100[13]\.dem: damaged header: /);
    // the selection is exactly the two that failed; the backend made them failed cards with
    // their reason, so they left the pending list, and the other three are loaded cards
    expect(await page.getByTestId("ingest-confirm").textContent()).toBe("入库 2 个");
    const cards = Object.fromEntries((await app.library()).map((i) => [i.filename, i]));
    expect(names.map((n) => cards[n]?.status)).toEqual(["loaded", "error", "loaded", "error", "loaded"]);
    await expect.poll(() => rows.count()).toBe(0);
  });
});
