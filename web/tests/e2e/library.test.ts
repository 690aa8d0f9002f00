import { describe, expect, it } from "vitest";
import { libraryItem } from "../support/fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

async function openLibrary(options: Parameters<typeof app.open>[1] = {}) {
  const page = await app.open("/library", options);
  await waitForFrame(page);
  await page.getByTestId("match-card").first().waitFor();
  return page;
}

const lastCompact = () => app.backend.requests("GET", "/api/demos/compact").at(-1)!;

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

  it("commits a typed search after 400 ms and submits at once on Enter", async () => {
    const page = await openLibrary({ clock: true });
    await page.clock.pauseAt(Date.now() + 1000);
    const before = app.backend.requests("GET", "/api/demos/compact").length;
    await page.getByTestId("library-search").fill("match-001");
    await page.clock.runFor(300);
    expect(app.backend.requests("GET", "/api/demos/compact").length).toBe(before);
    await page.clock.runFor(200);
    await expect.poll(() => lastCompact().query.q).toBe("match-001");
    await page.getByTestId("library-search").fill("match-0002");
    await page.getByTestId("library-search").press("Enter");
    await expect.poll(() => lastCompact().query.q).toBe("match-0002");
    await page.clock.runFor(1000);
    expect(app.backend.requests("GET", "/api/demos/compact").filter((r) => r.query.q === "match-0002")).toHaveLength(1);
  });

  it("ignores an answer that arrives after a newer request", async () => {
    const page = await openLibrary();
    app.backend.override("GET", "/api/demos/compact", {
      delay: 800,
      times: 1,
      body: { items: [libraryItem(901, { filename: "stale-answer.dem" })], total: 1 },
    });
    await page.getByTestId("filter-map").selectOption("de_nuke");
    await expect.poll(() => app.backend.requests("GET", "/api/demos/compact").length).toBeGreaterThan(1);
    await page.getByTestId("filter-map").selectOption("de_mirage");
    await expect.poll(() => page.getByTestId("match-card").first().getAttribute("data-demo-id")).not.toBeNull();
    await page.waitForTimeout(1200);
    const ids = await page.getByTestId("match-card").evaluateAll((cards) => cards.map((c) => c.getAttribute("data-demo-id")));
    expect(ids).not.toContain("901");
    expect(ids.length).toBeGreaterThan(0);
  });

  it("reloads once for five library events within 600 ms and reconnects 4000 ms after a stream failure", async () => {
    const page = await openLibrary({ clock: true });
    await expect.poll(() => app.backend.sse.count).toBe(1);
    await page.clock.pauseAt(Date.now() + 1000);
    const count = () => app.backend.requests("GET", "/api/demos/compact").length;
    const before = count();
    for (let i = 0; i < 5; i += 1) {
      app.backend.sse.emit("library");
      await page.clock.runFor(100);
    }
    await page.clock.runFor(550);
    await expect.poll(count).toBe(before + 1);
    await page.clock.runFor(2000);
    expect(count()).toBe(before + 1);

    const streams = app.backend.requests("GET", "/api/demos/stream").length;
    app.backend.sse.dropAll();
    await page.waitForTimeout(300);
    await page.clock.runFor(3900);
    expect(app.backend.requests("GET", "/api/demos/stream").length).toBe(streams);
    await page.clock.runFor(200);
    await expect.poll(() => app.backend.requests("GET", "/api/demos/stream").length).toBe(streams + 1);
  });

  it("selects at most 1000 of 2500 matching demos and says so", async () => {
    app.backend.state.library = Array.from({ length: 2500 }, (_, i) => libraryItem(i + 1));
    const page = await openLibrary();
    await page.getByTestId("btn-select-all").click();
    await expect.poll(() => page.getByTestId("selection-count").textContent()).toBe("已选 1000 个");
    const call = app.backend.requests("GET", "/api/demos/ids").at(-1)!;
    expect(call.query).toMatchObject({ limit: "1000", offset: "0" });
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("最多一次选择 1000 个 Demo");
  });

  it("page jump keeps five digits, rejects 0 and clamps beyond the last page", async () => {
    const page = await openLibrary();
    const jump = page.getByTestId("page-jump");
    await jump.fill("12a34567");
    expect(await jump.inputValue()).toBe("12345");
    await jump.fill("0");
    await jump.press("Enter");
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("请输入有效的页码");
    await jump.fill("99");
    await jump.press("Enter");
    await expect.poll(() => page.getByTestId("page-label").textContent()).toBe("第 3 / 3 页");
    await expect.poll(() => lastCompact().query.offset).toBe("24");
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("已跳到最后一页（第 3 页）");
  });

  it("ignores a card click while another card is loading", async () => {
    const page = await openLibrary();
    app.backend.override("POST", "/api/demos/batch-summary", { delay: 1500, times: 1 });
    const cards = page.getByTestId("match-card");
    await cards.nth(0).locator(".card-title").click();
    await cards.nth(1).locator(".card-title").click();
    await expect.poll(() => new URL(page.url()).pathname, { timeout: 8000 }).toBe("/analysis");
    const summaries = app.backend.requests("POST", "/api/demos/batch-summary");
    expect(summaries.map((r) => r.body)).toEqual([{ ids: [1], summary_only: true }]);
  });
});

describe("deleting", () => {
  it("stops a batch delete at the first failure and keeps the selection", async () => {
    const page = await openLibrary();
    for (const id of [1, 2, 3]) await page.locator(`[data-testid="match-card"][data-demo-id="${id}"] input[type=checkbox]`).check();
    app.backend.override("DELETE", "/api/demos/2", { status: 409, detail: "Demo is being analysed", times: 1 });
    await page.getByTestId("selection-bar").getByRole("button", { name: "批量删除" }).click();
    await page.getByRole("dialog").getByText("确定从库中删除所选的 3 个 Demo 吗？磁盘上的 Demo 文件会保留。").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "确认" }).click();
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toBe("批量删除中断：Demo is being analysed");
    expect(app.backend.requests("DELETE", /^\/api\/demos\/\d+$/).map((r) => r.path)).toEqual(["/api/demos/1", "/api/demos/2"]);
    expect(await page.getByTestId("selection-count").textContent()).toBe("已选 3 个");
    await expect.poll(() => page.locator('[data-testid="match-card"][data-demo-id="1"]').count()).toBe(0);
  });

  it("removes one demo after confirmation", async () => {
    const page = await openLibrary();
    await page.locator('[data-testid="match-card"][data-demo-id="4"]').getByRole("button", { name: "从库中删除" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "确认" }).click();
    await expect.poll(() => page.locator('[data-testid="match-card"][data-demo-id="4"]').count()).toBe(0);
    expect(app.backend.requests("DELETE", "/api/demos/4")).toHaveLength(1);
  });
});

describe("watched folders", () => {
  it("keeps one entry for a folder that differs by a trailing backslash and case", async () => {
    const page = await openLibrary();
    await page.getByTestId("btn-watch-paths").click();
    await page.getByTestId("watch-path").first().waitFor();
    await page.getByTestId("watch-manual").fill("c:\\demos\\");
    await page.getByTestId("watch-add").click();
    await expect.poll(() => app.backend.requests("PUT", "/api/config").length).toBe(1);
    expect(app.backend.requests("PUT", "/api/config")[0].body).toEqual({ demo_watch_paths: ["C:\\Demos"], demo_watch_scan_depth: 2 });
    expect(await page.getByTestId("watch-path").count()).toBe(1);

    await page.getByTestId("watch-manual").fill("D:\\Replays");
    await page.getByTestId("watch-add").click();
    await expect.poll(() => page.getByTestId("watch-path").count()).toBe(2);
    expect(app.backend.requests("PUT", "/api/config").at(-1)!.body).toEqual({ demo_watch_paths: ["C:\\Demos", "D:\\Replays"], demo_watch_scan_depth: 2 });

    await page.getByTestId("watch-manual").fill("E:\\missing");
    await page.getByTestId("watch-add").click();
    await expect.poll(() => page.getByTestId("watch-error").textContent()).toBe("Folder does not exist");
    expect(app.backend.requests("PUT", "/api/config")).toHaveLength(2);
  });
});

describe("pending ingest", () => {
  it("leaves exactly the failed demos selected and lists them", async () => {
    app.backend.state.ingestFailures = new Set([1001, 1003]);
    const page = await openLibrary();
    await page.getByTestId("btn-pending").click();
    const rows = page.getByTestId("ingest-row");
    await rows.first().waitFor();
    for (let i = 0; i < 5; i += 1) await rows.nth(i).click();
    await page.getByTestId("ingest-confirm").click();
    await expect.poll(() => page.getByTestId("ingest-message").textContent()).toBe(
      "已入库 3 个，2 个失败：found-1001.dem: Demo header is damaged；found-1003.dem: Demo header is damaged",
    );
    expect(app.backend.requests("POST", "/api/demos/batch-ingest")[0].body).toEqual({ demo_ids: [1000, 1001, 1002, 1003, 1004] });
    await expect
      .poll(() => page.locator('[data-testid="ingest-row"][aria-checked="true"]').evaluateAll((r) => r.map((e) => e.getAttribute("data-demo-id"))))
      .toEqual(["1001", "1003"]);
    expect(await page.getByTestId("ingest-confirm").textContent()).toBe("入库 2 个");
  });
});
