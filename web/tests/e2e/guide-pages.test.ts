// Guide and player configuration states the real backend does not reach here (it runs without
// the game and OBS): a checklist with OBS connected, a restore while the game runs and a restored
// backup, and the about page's update check through the desktop bridge (the answers list and a
// failed backup fetch run on the real backend).
import { describe, expect, it } from "vitest";
import { fakeDesktopScript, ipcCalls, routeDesktopBackend } from "./fake-desktop";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();
const RUNNING_TEXT = "CS2 正在运行，请先关闭 CS2 再恢复配置。";

describe("guide checklist", () => {
  it("marks a failing required item red with a link, keeps an optional one neutral and reports OBS issues", async () => {
    app.backend.state.quickCheck = { obs_configured: true, cs2_path_ok: false, ffmpeg_ok: false, ai_key_ok: true };
    app.backend.state.config.locale = "en";
    const page = await app.open("/");
    await waitForFrame(page);
    const item = (key: string) => page.getByTestId("guide-checklist").locator(`[data-item=${key}]`);
    await expect.poll(() => item("cs2_path_ok").getAttribute("data-tone")).toBe("fail");
    expect(await item("ffmpeg_ok").getAttribute("data-tone")).toBe("neutral");
    expect(await item("ai_key_ok").getAttribute("data-tone")).toBe("ok");
    expect(await item("cs2_path_ok").getByRole("link").getAttribute("href")).toBe("/settings?tab=paths");
    expect(await item("cs2_path_ok").textContent()).toContain("Set it up in the settings.");
    // the fixture's recording format is fragmented MP4
    await expect.poll(() => page.getByTestId("guide-obs-state").textContent()).toContain("OBS is connected, but its setup needs attention.");
    expect(await page.getByTestId("guide-ready").count()).toBe(0);

    app.backend.state.quickCheck = { obs_configured: true, cs2_path_ok: true };
    app.backend.state.obsStatus = { obs_connected: false };
    await page.getByRole("button", { name: "Check again" }).click();
    await page.getByTestId("guide-ready").waitFor();
    await page.getByTestId("guide-obs-state").waitFor({ state: "detached" });
  });
});

describe("player configuration page", () => {
  it("a restore while the game runs opens the blocked dialog instead of a notification", async () => {
    app.backend.state.configBackup = { restore_required: true, cs2_running: true, backup_dir: "C:\\bk" };
    app.backend.override("POST", "/api/config-backup/restore", { status: 409, detail: { code: "CS2_RUNNING" } });
    const page = await app.open("/player-game-config");
    await waitForFrame(page);
    await page.getByTestId("playercfg-restore").click();
    await expect.poll(() => page.getByTestId("recording-blocked-message").textContent()).toBe(RUNNING_TEXT);
    expect(await page.getByTestId("status-toast").count()).toBe(0);
    expect(app.backend.requests("GET", "/api/config-backup/status").length).toBeGreaterThanOrEqual(3);
  });

  it("shows the fetch failure with the hint and a restored state after a successful restore", async () => {
    app.backend.override("GET", "/api/config-backup/status", { status: 500, detail: "db locked", times: 2 });
    const page = await app.open("/player-game-config");
    await waitForFrame(page);
    await expect.poll(() => page.getByTestId("playercfg-status").locator("[data-state]").getAttribute("data-state")).toBe("fetch-failed");
    expect(await page.getByTestId("playercfg-status").textContent()).toContain("db locked");
    await page.getByRole("button", { name: "刷新" }).click();
    await expect.poll(() => page.getByTestId("playercfg-status").locator("[data-state]").getAttribute("data-state")).toBe("ok");
  });
});

describe("about page", () => {
  it("starts one update check for two clicks within 900 ms and shows when it last checked", async () => {
    app.backend.state.config.last_update_check_at = "not a date";
    // The start-up check records its time too; keep the stored value whatever the timing.
    app.backend.override("PUT", "/api/config", { body: {}, times: 1 });
    const context = await app.newContext({ initScript: fakeDesktopScript({ update: null }) });
    const page = await context.newPage();
    await routeDesktopBackend(page, app.backend);
    await page.goto(app.backend.url + "/about");
    await waitForFrame(page);
    await expect.poll(() => page.getByTestId("about-last-check").textContent()).toBe("上次检查：not a date");
    const checksBefore = (await ipcCalls(page)).filter((c) => c === "plugin:updater|check").length;
    const button = page.getByTestId("about-check-update");
    await button.click();
    await button.click({ force: true });
    await page.waitForTimeout(300);
    expect((await ipcCalls(page)).filter((c) => c === "plugin:updater|check").length).toBe(checksBefore + 1);
    await expect.poll(() => button.isDisabled(), { timeout: 3000 }).toBe(false);
  });
});
