import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { fakeDesktopScript, ipcCalls, routeDesktopBackend, type FakeDesktopOptions } from "./fake-desktop";
import { useApp } from "./harness";

const app = useApp();

async function openDesktop(options: FakeDesktopOptions, storage?: Record<string, string>): Promise<Page> {
  const context = await app.newContext({ initScript: fakeDesktopScript(options), storage });
  const page = await context.newPage();
  await routeDesktopBackend(page, app.backend);
  await page.goto(app.backend.url + "/library");
  return page;
}

const dialog = (page: Page) => page.getByTestId("update-dialog");
const quickChecks = () => app.backend.requests("GET", "/api/config/quick-check").length;

describe("updates at start-up", () => {
  it("a forced update cannot be closed and holds the start-up", async () => {
    const page = await openDesktop({ update: { version: "2.9.3", body: "必须更新", rawJson: { update_mode: "FORCE " } } });
    await expect.poll(() => dialog(page).getAttribute("data-status")).toBe("available");
    const buttons = await page.getByRole("dialog").getByRole("button").allTextContents();
    expect(buttons).toEqual(["立即更新"]);
    await page.getByTestId("modal-backdrop").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Escape");
    await page.waitForTimeout(300);
    expect(await dialog(page).getAttribute("data-status")).toBe("available");
    expect(await page.getByTestId("startup-overlay").getAttribute("data-phase")).toBe("update");
    expect(quickChecks()).toBe(0);
    expect(await dialog(page).textContent()).toContain("这是一次必须安装的更新");
  });

  it("closing an available update reports cancelled and the start-up goes on", async () => {
    const page = await openDesktop({ update: { version: "2.9.3", body: "说明", rawJson: { notes_en: "Notes" } } });
    await expect.poll(() => dialog(page).getAttribute("data-status")).toBe("available");
    expect(await page.getByRole("dialog").textContent()).toContain("最新版本 2.9.3 · 当前版本 2.9.2");
    await page.getByRole("button", { name: "稍后" }).click();
    await dialog(page).waitFor({ state: "detached" });
    await expect.poll(quickChecks).toBe(1);
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    expect(await ipcCalls(page)).toContain("plugin:resources|close");
    expect(await ipcCalls(page)).not.toContain("plugin:updater|download");
    const saved = app.backend.requests("PUT", "/api/config").map((r) => r.body as Record<string, unknown>);
    expect(saved.some((b) => typeof b.last_update_check_at === "string")).toBe(true);
  });

  it("stopping during the download installs nothing and does not relaunch", async () => {
    const page = await openDesktop({ update: { version: "2.9.3", body: "说明" } });
    await expect.poll(() => dialog(page).getAttribute("data-status")).toBe("available");
    await page.getByRole("button", { name: "立即更新" }).click();
    await expect.poll(() => dialog(page).getAttribute("data-status")).toBe("downloading");
    expect(await dialog(page).textContent()).toContain("正在下载更新 40%");
    await page.getByRole("button", { name: "停止更新" }).click();
    await page.evaluate(() => (window as unknown as { __releaseDownload: () => void }).__releaseDownload());
    await expect.poll(quickChecks).toBe(1);
    const calls = await ipcCalls(page);
    expect(calls).toContain("plugin:updater|download");
    expect(calls).not.toContain("plugin:updater|install");
    expect(calls).not.toContain("plugin:process|restart");
  });

  it("installs and relaunches when the download is allowed to finish", async () => {
    const page = await openDesktop({ update: { version: "2.9.3", body: "说明" } });
    await expect.poll(() => dialog(page).getAttribute("data-status")).toBe("available");
    await page.getByRole("button", { name: "立即更新" }).click();
    await expect.poll(() => dialog(page).getAttribute("data-status")).toBe("downloading");
    await page.evaluate(() => (window as unknown as { __releaseDownload: () => void }).__releaseDownload());
    await expect.poll(() => ipcCalls(page)).toContain("plugin:process|restart");
    const calls = await ipcCalls(page);
    expect(calls.indexOf("plugin:updater|install")).toBeLessThan(calls.indexOf("plugin:process|restart"));
  });

  it("no update: the start-up goes on without a dialog", async () => {
    const page = await openDesktop({ update: null });
    await expect.poll(quickChecks).toBe(1);
    await page.getByTestId("startup-overlay").waitFor({ state: "detached" });
    expect(await dialog(page).count()).toBe(0);
  });
});

describe("desktop frame", () => {
  it("draws window buttons that call the window service and imports legacy preferences", async () => {
    const legacy = JSON.stringify({ version: 1, local_storage: { "cs2-quorvis-theme": "light", "snipline:lastProjectId": "p9", "cs2-quorvis.locale": "en" } });
    const page = await openDesktop({ update: null, legacyState: legacy });
    await page.getByRole("button", { name: "最小化" }).click();
    await page.getByRole("button", { name: "最大化" }).click();
    await page.getByRole("button", { name: "关闭", exact: true }).click();
    await expect.poll(() => ipcCalls(page)).toEqual(expect.arrayContaining(["plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close"]));
    const stored = await page.evaluate(() => [localStorage.getItem("snipline:lastProjectId"), localStorage.getItem("cs2-quorvis.locale")]);
    expect(stored).toEqual(["p9", "auto"]);
    for (const r of app.backend.journal.filter((r) => r.path !== "/api/demos/stream")) expect(r.headers["x-cs2-quorvis-locale"]).toBe("auto");
  });
});
