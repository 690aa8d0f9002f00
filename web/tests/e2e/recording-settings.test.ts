// Recording settings states the real backend does not reach here: point-of-view files left over
// by the game, and in-game playback (the page's other tests run on the real backend).
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { roster } from "../support/fixtures.mjs";
import { openRecordingSettings, waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

const openParams = (path?: string, storage?: Record<string, string>) => openRecordingSettings((p, o) => app.open(p, o), path, storage);

describe("recording settings page", () => {
  it("locks the simplified HUD and shows full flash opacity in point of view, and restores left-over files", async () => {
    app.backend.state.povStatus = { needs_restore: true, state: "orphaned", cs2_running: false };
    const page = await openParams();
    await page.getByTestId("rp-pov").locator("input").check();
    const simplify = page.getByTestId("rp-hud-simplify");
    expect(await simplify.locator("input").isChecked()).toBe(false);
    expect(await simplify.locator("input").isDisabled()).toBe(true);
    expect(await page.getByTestId("rp-flash").locator(".set-slider-value").textContent()).toBe("1");
    const restore = page.getByTestId("pov-restore");
    expect(await restore.textContent()).toContain("发现上次残留的视角文件");
    await restore.getByRole("button", { name: "恢复游戏文件" }).click();
    await expect.poll(() => page.getByTestId("pov-status").textContent()).toBe("游戏文件已逐字节还原。");
  });
});

const playPanel = (page: Page) => page.getByTestId("play-dialog").locator("xpath=ancestor::div[contains(@class,'modal-panel')]");

async function openPlayback(page: Page) {
  await waitForFrame(page);
  await page.locator(`[data-testid="match-card"][data-demo-id="1"] input[type=checkbox]`).check();
  await page.getByTestId("selection-bar").getByRole("button").first().click();
  await page.getByTestId("highlights").waitFor();
  await page.getByTestId("advanced-playback").click();
  await page.getByTestId("play-dialog").waitFor();
}

describe("demo playback", () => {
  it("plays a library demo by id with the chosen weather and follows the restore", async () => {
    const page = await app.open("/library");
    await openPlayback(page);
    await page.getByTestId("play-advanced").waitFor();
    expect(await page.getByTestId("skybox-select").locator("select").inputValue()).toBe("cartoon3");
    await page.getByTestId("play-appearance").getByRole("radio", { name: "雨天" }).click();
    expect(await page.getByTestId("skybox-select").locator("select").inputValue()).toBe("default");
    await page.getByTestId("play-advanced").click();
    await page.getByTestId("restore-status").waitFor();
    const play = app.backend.requests("POST", "/api/demos/1/play");
    expect(play).toHaveLength(1);
    expect(play[0].body).toEqual({
      pov_hud: {
        enabled: true,
        radar_mode: 0,
        teamcounter_numeric: false,
        skybox_id: "default",
        input_hud_enabled: true,
        input_hud_position: "bottom_center",
        input_hud_display_mode: "hybrid",
        input_hud_scale_percent: 100,
        input_audio_enabled: false,
        input_audio_volume_percent: 100,
      },
      map_material: { id: "default" },
      weather_effect: { id: "rain" },
    });
    await expect.poll(() => page.getByTestId("restore-status").getAttribute("data-state")).toBe("verified");
    expect(await page.getByTestId("restore-status").textContent()).toContain("已逐字节还原");
    expect(app.backend.requests("GET", "/api/demo/playback/status")[0].query).toEqual({ session_id: "play-1" });
  });

  it("plays from a library card by the demo's id, with the aliases typed for its roster", async () => {
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.locator('[data-testid="match-card"][data-demo-id="5"]').getByRole("button", { name: "在 CS2 中播放" }).click();
    await page.getByTestId("play-advanced").waitFor();
    expect(await playPanel(page).textContent()).toContain("Scrim #5");
    await playPanel(page).getByRole("switch", { name: "启用别名" }).check();
    const nova = playPanel(page).getByRole("textbox", { name: "Nova 的新名字" });
    await nova.fill("Castle");
    expect(app.backend.requests("POST", "/api/demo/alias-roster").map((r) => r.body)).toEqual([{ id: 5 }]);
    await page.getByTestId("play-advanced").click();
    await page.getByTestId("restore-status").waitFor();
    const play = app.backend.requests("POST", "/api/demos/5/play");
    expect(play).toHaveLength(1);
    expect(play[0].body.player_aliases).toEqual({ [roster(5)[0].steamid64]: "Castle" });
  });

  it("shows the blocked states of the preflight and of a refused play", async () => {
    app.backend.state.playbackPreflight = { cs2_path_configured: true, cs2_running: true };
    const page = await app.open("/library");
    await openPlayback(page);
    await page.getByTestId("play-blocked").waitFor();
    expect(await page.getByTestId("play-blocked").textContent()).toContain("CS2 正在运行，请先关闭游戏再开始增强播放。");
    app.backend.state.playbackPreflight = { cs2_path_configured: false };
    await playPanel(page).getByRole("button", { name: "重新检查" }).click();
    await expect.poll(() => page.getByTestId("play-blocked").textContent()).toContain("尚未配置 CS2 路径");
    expect(await playPanel(page).getByRole("button", { name: "重新检查" }).count()).toBe(0);
    await playPanel(page).getByRole("button", { name: "取消" }).click();
    app.backend.state.playbackPreflight = undefined;
    app.backend.override("POST", /^\/api\/demos\/\d+\/play$/, { status: 409, detail: { code: "DEMO_PLAYBACK_BUSY" }, times: 1 });
    await page.getByTestId("advanced-playback").click();
    await page.getByTestId("play-advanced").click();
    await expect.poll(() => page.getByTestId("play-blocked").textContent()).toContain("已有一个增强播放会话在进行");
  });

  it("calls a verified restore failed when the player configuration was not restored", async () => {
    app.backend.state.playbackStatus = { found: true, state: "completed", restore: { verified: true, verification_mode: "semantic", gameinfo_restored: true, pov_vpk_removed: true }, player_config_restore: { verified: false } };
    const page = await app.open("/library");
    await openPlayback(page);
    await page.getByTestId("play-advanced").click();
    await expect.poll(() => page.getByTestId("restore-status").getAttribute("data-state")).toBe("failed");
    expect((await page.getByTestId("restore-check").allTextContents()).map((x) => x.trim())).toEqual(["gameinfo.gi 已清理添加的条目", "pov.vpk 已移除", "玩家配置 未恢复"]);
  });
});
