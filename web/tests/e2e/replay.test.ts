import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { steamId } from "../support/fixtures.mjs";
import { maxInFlight, waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

async function openReplay(page: Page) {
  await waitForFrame(page);
  await page.locator('[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]').check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("view-tabs").waitFor();
  await page.getByTestId("view-tabs").getByRole("tab").nth(2).click();
  await page.getByTestId("replay-player").waitFor();
}
const binaryCalls = () => app.backend.requests("POST", "/api/demo/replay/binary");
const markers = (page: Page) => page.getByTestId("player-marker").count();


describe("2D replay", () => {
  it("requests the round's stream and its pending effects with one body and draws the players", async () => {
    const page = await app.open("/library");
    await openReplay(page);
    await expect.poll(() => markers(page)).toBe(10);
    const expected = {
      path: "C:\\Demos\\match-0001.dem",
      map_name: "de_mirage",
      start_tick: 5000,
      // 3 s past the round end at 64 ticks per second
      end_tick: 6792,
      tick_rate: 64,
      fps: 32,
      pov_player_name: "Nova",
      pov_steamid64: steamId(10),
    };
    expect(binaryCalls().map((c) => c.body)).toEqual([expected]);
    expect(app.backend.requests("POST", "/api/demo/replay/effects").map((c) => c.body)).toEqual([expected]);
    expect(await page.getByTestId("replay-tick").textContent()).toBe("Tick 5000 · 64 Hz");
    expect(await page.getByTestId("replay-clock").textContent()).toBe("1:55");
    expect(await page.getByText("来自二进制轨迹缓存").count()).toBe(1);
    await page.getByTestId("area-effects").waitFor();
    const panelA = await page.getByTestId("team-panel-a").textContent();
    expect(panelA).toContain("Alpha");
    expect(panelA).toContain("5/5");
    expect(panelA).toContain("$800");
  });

  it("reuses a loaded round when it is shown again and steps through the timeline", async () => {
    const page = await app.open("/library");
    await openReplay(page);
    await expect.poll(() => markers(page)).toBe(10);
    await page.getByTestId("replay-round-select").selectOption("2");
    await expect.poll(() => binaryCalls().length).toBe(2);
    await page.getByTestId("replay-round-select").selectOption("1");
    await expect.poll(() => page.getByText("来自二进制轨迹缓存").count()).toBe(1);
    await page.waitForTimeout(300);
    expect(binaryCalls().map((c) => c.body.start_tick)).toEqual([5000, 9000]);
    // seek to the end with the slider: the round is over, the clock reads 0:00
    const slider = page.getByTestId("replay-slider");
    const max = await slider.getAttribute("max");
    await slider.fill(String(max));
    await expect.poll(() => page.getByTestId("replay-tick").textContent()).toBe("Tick 6792 · 64 Hz");
    expect(await page.getByTestId("replay-clock").textContent()).toBe("0:00");
    // speed 2 steps every second frame and shows 16 Hz
    await page.getByTestId("replay-speed").selectOption("2");
    expect(await page.getByTestId("replay-tick").textContent()).toContain("· 16 Hz");
    // two of Bravo's players are dead by the end of the round
    await expect.poll(() => page.getByTestId("team-panel-b").locator(".team-panel-head").textContent()).toContain("3/5");
  });

  it("keeps a round chosen before the tab was left and the frame alive when it is shown again", async () => {
    const page = await app.open("/library");
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await openReplay(page);
    await expect.poll(() => markers(page)).toBe(10);
    await page.getByTestId("replay-round-select").selectOption("7");
    await expect.poll(() => binaryCalls().length).toBe(2);
    await expect.poll(() => markers(page)).toBe(10);
    const tabs = page.getByTestId("view-tabs");
    for (const away of ["玩家", "概览"]) {
      await tabs.getByRole("tab", { name: away }).click();
      await tabs.getByRole("tab", { name: "2D 回放" }).click();
      await page.getByTestId("replay-player").waitFor();
      await expect.poll(() => markers(page)).toBe(10);
      expect(await page.getByTestId("replay-round-select").inputValue()).toBe("7");
    }
    // the shown round settled: no further requests, the frame and its navigation are there
    await page.waitForTimeout(300);
    expect(binaryCalls().map((c) => c.body.start_tick)).toEqual([5000, 29000]);
    expect(errors).toEqual([]);
    await page.getByTestId("sidebar").getByRole("link", { name: "Demo 库" }).click();
    await page.locator('[data-testid="match-card"][data-demo-id="1"]').waitFor();
  });

  it("shows the answer's detail, or the English text when the detail is Chinese", async () => {
    app.backend.override("POST", "/api/demo/replay/binary", { status: 500, detail: "回放文件损坏" });
    const page = await app.open("/library");
    await openReplay(page);
    expect(await page.getByTestId("replay-error").textContent()).toBe("回放文件损坏");
    app.backend.state.config.locale = "en";
    const english = await app.open("/library", { locale: "en-US" });
    await openReplay(english);
    await english.getByTestId("replay-error").waitFor();
    expect(await english.getByTestId("replay-error").textContent()).toBe("Could not load the 2D replay");
  });
});

describe("full-match heatmap", () => {
  it("fetches every round at most four at a time and shows the player's numbers", async () => {
    app.backend.override("POST", "/api/demo/replay/binary", { delay: 40 });
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.locator('[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]').check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    await page.getByTestId("view-tabs").getByRole("tab", { name: "热力图" }).click();
    await page.getByTestId("heatmap").waitFor({ timeout: 20_000 });
    const calls = binaryCalls();
    expect(calls).toHaveLength(24);
    expect(maxInFlight(calls)).toBeLessThanOrEqual(4);
    expect(calls.every((c) => c.body.fps === 32 && c.body.pov_player_name === "Nova")).toBe(true);
    expect(await page.getByTestId("heatmap-stats").textContent()).toMatch(/^24 回合 · \d+ 次交战 · \d+ 杀 \/ \d+ 死$/);
    expect(await page.getByTestId("heatmap-export").isDisabled()).toBe(false);
    // a second visit is served from the result cache
    await page.getByTestId("view-tabs").getByRole("tab", { name: "概览" }).click();
    await page.getByTestId("view-tabs").getByRole("tab", { name: "热力图" }).click();
    await page.getByTestId("heatmap").waitFor();
    expect(binaryCalls()).toHaveLength(24);
  });
});
