// Analysis workflow states the real backend does not take on request: a cached result of an
// older algorithm, an analysis past the time limit, demos without a roster and a refused
// summary (the workflow's other tests run on the real backend).
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { CURRENT_ALGORITHM, OLDER_ALGORITHM, analysisAnswer, playerKey } from "../support/fixtures.mjs";
import { inlineProgress, loadFromLibrary, parsedDemos, waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

const analyzeCalls = () => app.backend.requests("POST", /^\/api\/demos\/\d+\/analyze$/);


describe("automatic analysis", () => {
  it("analyses an older cache again and reads a current one without an analysis call", async () => {
    const [older, current] = app.backend.state.library;
    older.analysis_index = { algorithm_version: OLDER_ALGORITHM, players: older.players.map(playerKey) };
    current.analysis_index = { algorithm_version: CURRENT_ALGORITHM, players: current.players.map(playerKey) };
    current.result = analysisAnswer(current.players.map(playerKey), CURRENT_ALGORITHM);
    // the summary leaves the cached result out; the demo's record holds it
    app.backend.override("POST", "/api/demos/batch-summary", {
      body: { items: [older, { ...current, result: undefined }], failed: [] },
    });
    const page = await app.open("/library");
    await loadFromLibrary(page, [1, 2]);
    await expect.poll(() => inlineProgress(page)).toBe("分析完成：1 个 Demo，10 名玩家");
    await page.getByTestId("demo-switcher").click();
    await page.getByTestId("demo-switcher-entry").filter({ hasText: "match-0002.dem" }).click();
    await expect.poll(() => parsedDemos(page)).toBe(2);
    expect(analyzeCalls().map((c) => c.path)).toEqual(["/api/demos/1/analyze"]);
    expect(app.backend.requests("GET", "/api/demos/2")).toHaveLength(1);
    await page.keyboard.press("Escape");
    expect(await page.getByTestId("highlights").textContent()).toContain("3 个片段");
  });

  it("reports the time-limit text after 255 000 ms", async () => {
    app.backend.override("POST", "/api/demos/1/analyze", { delay: 60_000, times: 1 });
    const page = await app.open("/library", { clock: true });
    await loadFromLibrary(page, [1]);
    await expect.poll(() => inlineProgress(page)).toContain("match-0001.dem");
    await page.clock.pauseAt(Date.now() + 1000);
    // the page clock ran on by itself for a moment before it was paused
    await page.clock.runFor(250_000);
    expect(await page.getByTestId("batch-error-dialog").count()).toBe(0);
    await page.clock.runFor(6_000);
    const dialog = page.getByTestId("batch-error-dialog");
    await expect.poll(() => dialog.textContent()).toContain("match-0001.dem — 分析耗时超过安全上限，已停止这个 Demo 并继续处理其他文件。");
    expect(await inlineProgress(page)).toBe("分析结束：成功 0 个，失败 1 个");
  });

  it("lists a demo with an empty roster as skipped with the inspection text", async () => {
    app.backend.state.library[0].players = [];
    app.backend.state.library[1].players = [];
    app.backend.state.library[1].inspection_error = { code: "DEMO_INSPECTION_TIMEOUT" };
    const page = await app.open("/library");
    await loadFromLibrary(page, [1, 2]);
    const dialog = page.getByTestId("batch-error-dialog");
    await expect.poll(() => dialog.textContent()).toContain("match-0001.dem — 无法读取这个 Demo 的玩家信息，已自动跳过。");
    expect(await dialog.textContent()).toContain("match-0002.dem — 读取 Demo 信息超时，已自动跳过。你可以稍后单独重试。");
    expect(await inlineProgress(page)).toBe("没有可分析的 Demo");
    expect(analyzeCalls()).toHaveLength(0);
  });
});

describe("loading from the library", () => {
  it("opens the load error dialog when the summary is refused with failures", async () => {
    app.backend.override("POST", "/api/demos/batch-summary", {
      status: 409,
      detail: { code: "DEMO_FILE_NOT_FOUND", failed: [{ id: 2, filename: "gone.dem", code: "DEMO_FILE_NOT_FOUND", params: { path: "D:\\gone.dem" } }] },
    });
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.getByTestId("match-card").first().waitFor();
    await page.locator('[data-testid="match-card"][data-demo-id="2"] input[type=checkbox]').check();
    await page.getByTestId("selection-bar").getByRole("button", { name: "载入分析" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("部分 Demo 无法载入").waitFor();
    expect(await dialog.textContent()).toContain("gone.dem — 未找到 Demo 文件：D:\\gone.dem");
    await dialog.getByRole("button", { name: "重新选择" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(new URL(page.url()).pathname).toBe("/library");
  });
});
