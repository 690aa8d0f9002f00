// The 2D replay and the full-match heatmap on the real backend, on copies of the builder's whole
// match: the round streams and their effects the backend writes, the players they hold, the
// round clock and the team panels, and the heatmap over every round.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { maxInFlight, waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";
import { INSTALLATION } from "./real-backend.mjs";

const app = useRealApp();
const SAMPLE = readFileSync(join(INSTALLATION, "data/sample.dem"));
type Json = Record<string, any>;

let copies = 0;
async function freshDemo(): Promise<Json> {
  copies += 1;
  const name = `replay-${copies}.dem`;
  return (await app.addDemos({ [name]: SAMPLE })).find((i) => i.filename === name)!;
}

// Loads the demo, opens the 2D replay and answers the analysis the page received.
async function openReplay(page: Page, demo: Json): Promise<Json> {
  await waitForFrame(page);
  const analysed = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${demo.id}/analyze`);
  await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("view-tabs").waitFor();
  await page.getByTestId("view-tabs").getByRole("tab").nth(2).click();
  await page.getByTestId("replay-player").waitFor();
  return (await analysed).json();
}
const binaryCalls = () => app.requests("POST", "/api/demo/replay/binary");
const markers = (page: Page) => page.getByTestId("player-marker").count();
// The round as the replay requests it: from the freeze end to 3 s past the round end, never past
// the tick before the next round.
function roundBody(demo: Json, ws: Json, index: number, pov: Json) {
  const r = ws.rounds[index];
  const next = ws.rounds[index + 1];
  const limit = next ? next.start_tick - 1 : ws.demo_end_tick;
  return {
    path: demo.path,
    map_name: ws.map_name,
    start_tick: r.freeze_end_tick,
    end_tick: Math.min(r.round_end_tick + 3 * ws.tick_rate, limit),
    tick_rate: ws.tick_rate,
    fps: 32,
    pov_player_name: pov.name,
    pov_steamid64: pov.steamid64,
  };
}

describe("2D replay", () => {
  it("requests the round's stream and its pending effects with one body and draws the players", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const ws = (await openReplay(page, demo)).analysis_workspace;
    await expect.poll(() => markers(page)).toBe(demo.players.length);
    const expected = roundBody(demo, ws, 0, demo.players[0]);
    expect(binaryCalls().map((c) => c.body)).toEqual([expected]);
    expect(app.requests("POST", "/api/demo/replay/effects").map((c) => c.body)).toEqual([expected]);
    expect(await page.getByTestId("replay-tick").textContent()).toBe(`Tick ${expected.start_tick} · ${ws.tick_rate} Hz`);
    expect(await page.getByTestId("replay-clock").textContent()).toBe("1:55");
    // the first round of a demo is parsed into its replay file: no cache to name
    expect(await page.getByText("来自二进制轨迹缓存").count()).toBe(0);
    await page.getByTestId("area-effects").waitFor();
    const panelA = await page.getByTestId("team-panel-a").textContent();
    expect(panelA).toContain(ws.team_a_name);
    expect(panelA).toContain("5/5");
  });

  it("reuses a loaded round when it is shown again and steps through the timeline", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const ws = (await openReplay(page, demo)).analysis_workspace;
    await expect.poll(() => markers(page)).toBe(demo.players.length);
    // the next round comes from the replay file the first one wrote
    await page.getByTestId("replay-round-select").selectOption("2");
    await expect.poll(() => binaryCalls().length).toBe(2);
    await expect.poll(() => page.getByText("来自二进制轨迹缓存").count()).toBe(1);
    await page.getByTestId("replay-round-select").selectOption("1");
    await expect.poll(() => markers(page)).toBe(demo.players.length);
    await page.waitForTimeout(300);
    expect(binaryCalls().map((c) => c.body.start_tick)).toEqual([ws.rounds[0].freeze_end_tick, ws.rounds[1].freeze_end_tick]);
    // seek to the end with the slider: the last frame (32 a second from the round's start), the
    // round is over, the clock reads 0:00
    const { start_tick: start, end_tick: requestedEnd } = roundBody(demo, ws, 0, demo.players[0]);
    const step = ws.tick_rate / 32;
    const end = start + Math.floor((requestedEnd - start) / step) * step;
    const slider = page.getByTestId("replay-slider");
    await slider.fill(String(await slider.getAttribute("max")));
    await expect.poll(() => page.getByTestId("replay-tick").textContent()).toBe(`Tick ${end} · ${ws.tick_rate} Hz`);
    expect(await page.getByTestId("replay-clock").textContent()).toBe("0:00");
    // speed 2 steps every second frame and shows 16 Hz
    await page.getByTestId("replay-speed").selectOption("2");
    expect(await page.getByTestId("replay-tick").textContent()).toContain("· 16 Hz");
    // the players of team B that team A killed in the round are dead by its end
    const teamB = new Set(ws.players.filter((p: Json) => p.team_key === "b").map((p: Json) => p.name));
    const killedB = ws.rounds[0].events.filter((e: Json) => e.type === "kill" && !teamB.has(e.actor)).length;
    await expect.poll(() => page.getByTestId("team-panel-b").locator(".team-panel-head").textContent()).toContain(`${teamB.size - killedB}/${teamB.size}`);
  });

  it("keeps a round chosen before the tab was left and the frame alive when it is shown again", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    const ws = (await openReplay(page, demo)).analysis_workspace;
    const last = ws.rounds.length;
    await expect.poll(() => markers(page)).toBe(demo.players.length);
    await page.getByTestId("replay-round-select").selectOption(String(last));
    await expect.poll(() => binaryCalls().length).toBe(2);
    await expect.poll(() => markers(page)).toBeGreaterThan(0);
    const shown = await markers(page);
    const tabs = page.getByTestId("view-tabs");
    for (const away of ["玩家", "概览"]) {
      await tabs.getByRole("tab", { name: away }).click();
      await tabs.getByRole("tab", { name: "2D 回放" }).click();
      await page.getByTestId("replay-player").waitFor();
      await expect.poll(() => markers(page)).toBe(shown);
      expect(await page.getByTestId("replay-round-select").inputValue()).toBe(String(last));
    }
    // the shown round settled: no further requests, the frame and its navigation are there
    await page.waitForTimeout(300);
    expect(binaryCalls().map((c) => c.body.start_tick)).toEqual([ws.rounds[0].freeze_end_tick, ws.rounds[last - 1].freeze_end_tick]);
    expect(errors).toEqual([]);
    await page.getByTestId("sidebar").getByRole("link", { name: "Demo 库" }).click();
    await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"]`).waitFor();
  });

  it("names each kill's weapon in the kill feed as the weapon table does, in the page's language", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    await openReplay(page, demo);
    await expect.poll(() => markers(page)).toBe(demo.players.length);
    // the round's last kill: the feed then holds every kill of the round
    await page.locator(".replay-marker-kill").last().click();
    const weapons = page.getByTestId("kill-feed").locator("img.hud-icon-weapon");
    await expect.poll(() => weapons.count()).toBeGreaterThan(0);
    const shown = await weapons.evaluateAll((els) => els.map((el) => [el.getAttribute("src"), el.getAttribute("title"), el.getAttribute("alt")]));
    const names: Record<string, string> = { "/hud-death-notice/ak47.svg": "AK-47", "/hud-death-notice/deagle.svg": "沙漠之鹰" };
    for (const [src, title, alt] of shown) expect([title, alt], src!).toEqual([names[src!], names[src!]]);
    expect(new Set(shown.map(([src]) => src))).toEqual(new Set(Object.keys(names)));
  });

  it("says it is loading until the round's stream arrives, not that the map has no transform", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    // the round's stream answers late: the replay is on screen before it has anything to draw
    await app.intercept(page, "POST", "/api/demo/replay/binary", { delay: 1500, times: 1 });
    await openReplay(page, demo);
    const status = page.getByTestId("replay-status");
    await status.waitFor();
    expect(await status.textContent()).toContain("正在读取当前回合二进制轨迹");
    const noTransform = () => page.getByText("当前地图缺少坐标变换元数据").count();
    expect(await noTransform()).toBe(0);
    // nothing covers the status
    const onTop = await status.evaluate((el) => {
      const r = el.getBoundingClientRect();
      return el.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
    });
    expect(onTop).toBe(true);
    await expect.poll(() => markers(page)).toBe(demo.players.length);
    expect(await noTransform()).toBe(0);
    expect(await status.count()).toBe(0);
  });

  it("shows the answer's detail, or the English text when the detail is Chinese", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    await app.intercept(page, "POST", "/api/demo/replay/binary", { status: 500, detail: "回放文件损坏" });
    await openReplay(page, demo);
    expect(await page.getByTestId("replay-error").textContent()).toBe("回放文件损坏");
    await app.backend.call("PUT", "/api/config", { locale: "en" });
    const english = await app.open("/library", { locale: "en-US" });
    await app.intercept(english, "POST", "/api/demo/replay/binary", { status: 500, detail: "回放文件损坏" });
    await waitForFrame(english);
    await english.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
    await english.getByTestId("selection-bar").getByRole("button").first().click();
    await english.getByTestId("view-tabs").getByRole("tab").nth(2).click();
    await english.getByTestId("replay-error").waitFor();
    expect(await english.getByTestId("replay-error").textContent()).toBe("Could not load the 2D replay");
  });
});

describe("full-match heatmap", () => {
  it("fetches every round at most four at a time and shows the player's numbers", async () => {
    const demo = await freshDemo();
    const page = await app.open("/library");
    // each round's answer waits a moment, so the requests overlap
    await app.intercept(page, "POST", "/api/demo/replay/binary", { delay: 40 });
    await waitForFrame(page);
    const analysed = page.waitForResponse((r) => new URL(r.url()).pathname === `/api/demos/${demo.id}/analyze`);
    await page.locator(`[data-testid="match-card"][data-demo-id="${demo.id}"] input[type=checkbox]`).check();
    await page.getByTestId("selection-bar").getByRole("button").first().click();
    const ws = (await (await analysed).json()).analysis_workspace;
    await page.getByTestId("view-tabs").getByRole("tab", { name: "热力图" }).click();
    await page.getByTestId("heatmap").waitFor({ timeout: 20_000 });
    const calls = binaryCalls();
    expect(calls).toHaveLength(ws.rounds.length);
    expect(maxInFlight(calls)).toBeLessThanOrEqual(4);
    expect(calls.every((c) => c.body.fps === 32 && c.body.pov_player_name === demo.players[0].name)).toBe(true);
    expect(await page.getByTestId("heatmap-stats").textContent()).toMatch(new RegExp(`^${ws.rounds.length} 回合 · \\d+ 次交战 · \\d+ 杀 / \\d+ 死$`));
    expect(await page.getByTestId("heatmap-export").isDisabled()).toBe(false);
    // a second visit is served from the result cache
    await page.getByTestId("view-tabs").getByRole("tab", { name: "概览" }).click();
    await page.getByTestId("view-tabs").getByRole("tab", { name: "热力图" }).click();
    await page.getByTestId("heatmap").waitFor();
    expect(binaryCalls()).toHaveLength(ws.rounds.length);
  });
});
