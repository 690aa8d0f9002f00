// Analysis workspace states the real backend does not give: round compilations (it makes none)
// and a clip whose kills all came after the player's death (the workspace's other tests run on
// the real backend).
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
  it("queues selected clips, blocks a fully posthumous kill until the victims' view is chosen", async () => {
    const page = await app.open("/library");
    await openDemo(page);
    await expect.poll(() => page.getByTestId("clip-selection-bar").textContent()).toContain("已选 0 / 3 个片段");
    await card(page, "Double on A").click();
    // the no-scope kill happened after the attacker died: not selectable by default
    await card(page, "No-scope").locator(".clip-title").click();
    expect(await page.getByTestId("clip-selection-bar").textContent()).toContain("已选 1 / 3 个片段");
    await card(page, "No-scope").getByTestId("posthumous-select").selectOption("victim");
    await expect.poll(() => page.getByTestId("clip-selection-bar").textContent()).toContain("已选 1 / 4 个片段");
    await card(page, "No-scope").locator(".clip-title").click();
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
});
