import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

async function openDemo(page: Page, id = 1) {
  await waitForFrame(page);
  await page.locator(`[data-testid="match-card"][data-demo-id="${id}"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("view-tabs").waitFor();
  await page.getByTestId("highlights").waitFor();
}
const card = (page: Page, title: string) => page.getByTestId("clip-card").filter({ hasText: title });
const toast = (page: Page) => page.getByTestId("status-toast").textContent();

describe("analysis workspace", () => {
  it("shows the match, the roster by team and names players as text", async () => {
    const page = await app.open("/library");
    await openDemo(page, 7);
    const summary = await page.getByTestId("match-summary").textContent();
    expect(summary).toContain("Mirage");
    expect(summary).toContain("24 回合");
    expect(summary).toContain("16 : 8");
    const rows = page.getByTestId("roster-player");
    expect(await rows.count()).toBe(10);
    // roster of demo 7 carries a name with markup: shown as text
    expect(await rows.first().textContent()).toContain("Nova<b>x</b>");
    expect(await page.getByTestId("player-list").locator("b").count()).toBe(0);
    expect(await page.getByTestId("workspace-current").textContent()).toBe("match-0007.dem · 1/1");
  });

  it("queues selected clips, blocks a fully posthumous kill until the victims' view is chosen", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    await expect.poll(() => page.getByTestId("clip-selection-bar").textContent()).toContain("已选 0 / 3 个片段");
    await card(page, "Double on A").click();
    // the no-scope kill happened after the attacker died: not selectable by default
    await card(page, "No-scope").click();
    expect(await page.getByTestId("clip-selection-bar").textContent()).toContain("已选 1 / 3 个片段");
    await card(page, "No-scope").getByTestId("posthumous-select").selectOption("victim");
    await expect.poll(() => page.getByTestId("clip-selection-bar").textContent()).toContain("已选 1 / 4 个片段");
    await card(page, "No-scope").click();
    await page.getByTestId("clip-selection-bar").getByRole("button", { name: "加入队列（2）" }).click();
    await expect.poll(() => toast(page)).toContain("已加入录制队列 2 条（当前场次）");
    expect(await page.getByTestId("queue-link").textContent()).toBe("录制队列 2 · 去录制");
    expect(await card(page, "No-scope").getByRole("button", { name: "已加入" }).count()).toBe(1);
    // a queued clip's posthumous choice is locked
    expect(await card(page, "No-scope").getByTestId("posthumous-select").isDisabled()).toBe(true);
    await card(page, "Double on A").getByRole("button", { name: "已加入" }).click();
    await expect.poll(() => page.getByTestId("queue-link").textContent()).toBe("录制队列 1 · 去录制");
  });

  it("adds the round compilation only with picked rounds", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    const pack = page.getByTestId("pack-card").filter({ hasText: "回合合集" });
    await pack.getByRole("button", { name: "选择回合" }).click();
    expect(await pack.getByRole("button", { name: "加入队列（0 个回合）" }).isDisabled()).toBe(true);
    await pack.getByTestId("round-picker").getByRole("button", { name: "3", exact: true }).click();
    await pack.getByTestId("round-picker").getByRole("button", { name: "7", exact: true }).click();
    await pack.getByRole("button", { name: "加入队列（2 个回合）" }).click();
    await expect.poll(() => toast(page)).toContain("已加入录制队列 1 条");
    expect(await page.getByTestId("queue-link").textContent()).toBe("录制队列 1 · 去录制");
  });

  it("queues timeline kills once and says so the second time", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    await page.getByRole("tab", { name: /回合时间线/ }).click();
    const round1 = page.getByTestId("timeline-round").first();
    await round1.getByRole("button", { name: "只录击杀" }).click();
    await expect.poll(() => toast(page)).toContain("已加入 2 条时间线片段");
    expect(await round1.getByRole("button", { name: "已入队" }).count()).toBe(2);
    await round1.getByRole("button", { name: "只录击杀" }).click();
    await expect.poll(() => toast(page)).toContain("所选时间线事件均已在队列中。");
    await round1.getByRole("button", { name: "+ 加入本回合" }).click();
    await expect.poll(() => toast(page)).toContain("已加入本回合到录制队列");
    expect(await page.getByTestId("queue-link").textContent()).toBe("录制队列 3 · 去录制");
    // the posthumous kill of round 3 cannot be added until the victims' view is chosen
    const round3 = page.getByTestId("timeline-round").nth(2);
    const postRow = round3.getByTestId("event-row").nth(1);
    expect(await postRow.getByRole("button", { name: "+ 加入" }).count()).toBe(0);
    await postRow.getByTestId("posthumous-select").selectOption("victim");
    await postRow.getByRole("button", { name: "+ 加入" }).click();
    await expect.poll(() => toast(page)).toContain("已加入录制队列（时间线）");
  });

  it("groups kills by weapon and queues a group as one compilation", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    await page.getByRole("tab", { name: /枪械击杀/ }).click();
    const groups = page.getByTestId("weapon-groups");
    expect(await groups.textContent()).toContain("2 种枪械 · 6 次击杀");
    expect(await page.getByTestId("weapon-group").textContent()).toContain("5 杀");
    await page.getByTestId("weapon-group").getByRole("button", { name: "+ 整组入队" }).click();
    await expect.poll(() => toast(page)).toContain("已将该枪械的全部击杀加入录制队列");
  });

  it("refuses a drop with a file that is not a demo and uploads nothing", async () => {
    const page = await app.open("/analysis");
    await waitForFrame(page);
    await page.getByTestId("upload-input").setInputFiles([
      { name: "one.dem", mimeType: "application/octet-stream", buffer: Buffer.from("PBDEMS2\0") },
      { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("x") },
    ]);
    expect(await page.getByTestId("upload-error").textContent()).toBe("无法导入：notes.txt 不是 .dem 文件。请选择后缀为 .dem 的 CS2 Demo。");
    expect(app.backend.requests("POST", "/api/demo/upload-multiple")).toHaveLength(0);
  });

  it("loads and saves the remark, and keeps the dialog open when saving fails", async () => {
    app.backend.state.library[0].remark = "old note";
    const page = await app.open("/library");
    await openDemo(page);
    await page.getByTestId("remark-button").click();
    const text = page.getByTestId("remark-text");
    await expect.poll(() => text.inputValue()).toBe("old note");
    await text.fill("new note");
    app.backend.override("PATCH", "/api/demos/1/remark", { status: 500, detail: "disk", times: 1 });
    await page.getByTestId("remark-save").click();
    await page.getByRole("alert").filter({ hasText: "保存失败" }).waitFor();
    await page.getByTestId("remark-save").click();
    await page.getByTestId("remark-text").waitFor({ state: "detached" });
    expect(app.backend.requests("PATCH", "/api/demos/1/remark").map((r) => r.body)).toEqual([{ remark: "new note" }, { remark: "new note" }]);
    expect(app.backend.state.library[0].remark).toBe("new note");
  });

  it("shows the overview story, opens a key round in the rounds view and filters rounds", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    await page.getByRole("tab", { name: "概览" }).click();
    expect(await page.getByTestId("story-text").textContent()).toBe("Alpha 从 R1 开始建立优势，并以 16:8 轻松获胜。");
    await page.getByTestId("key-rounds").locator(".key-round").first().click();
    await page.getByTestId("rounds-view").waitFor();
    expect(await page.getByTestId("rounds-counter").textContent()).toBe("命中 24 / 24 回合");
    await page.getByTestId("filter-site").selectOption("none");
    expect(await page.getByTestId("rounds-counter").textContent()).toBe("命中 12 / 24 回合");
    await page.getByTestId("filter-end").selectOption("explosion");
    expect(await page.getByTestId("rounds-counter").textContent()).toBe("命中 0 / 24 回合");
  });

  it("shows the tactical coach report as text and retries a failed recoil report", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    await page.getByRole("tab", { name: "战术教练" }).click();
    await page.getByTestId("coach-view").waitFor();
    const coach = await page.getByTestId("coach-view").textContent();
    expect(coach).toContain("de_mirage · 24 回合");
    expect(coach).toContain("<b>not markup</b>");
    expect(app.backend.requests("POST", "/api/demo/tactical-coach")[0].body).toEqual({ demo_path: "C:\\Demos\\match-0001.dem", tick_rate: 64 });
    app.backend.override("POST", "/api/demo/recoil-pattern", { status: 500, detail: "boom", times: 1 });
    await page.getByRole("tab", { name: "压枪轨迹" }).click();
    await page.getByTestId("recoil-error").getByText("压枪轨迹加载失败").waitFor();
    await page.getByTestId("recoil-error").getByRole("button", { name: "重试" }).click();
    await page.getByTestId("recoil-chart").waitFor();
    const points = await page.getByTestId("recoil-chart").locator("polyline").getAttribute("points");
    expect(points?.split(" ").at(-1)).toBe("336.0,24.0");
    expect(app.backend.requests("POST", "/api/demo/recoil-pattern").map((r) => r.body)).toEqual([
      { demo_path: "C:\\Demos\\match-0001.dem", gap_ticks: 12 },
      { demo_path: "C:\\Demos\\match-0001.dem", gap_ticks: 12 },
    ]);
  });
});
