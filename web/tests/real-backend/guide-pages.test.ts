// The guide and the player configuration page on the real backend, which runs here without the
// game: the checklist as its quick check answers, the list of answers, and the configuration
// backup's status after a failed fetch.
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";

const app = useRealApp({ library: false });

describe("guide checklist", () => {
  it("marks what this backend cannot do as not available here, with its reason and no settings link", async () => {
    const check = await app.backend.call("GET", "/api/config/quick-check");
    expect(check.cs2_path_ok).toBe(false);
    const page = await app.open("/", { locale: "en-US" });
    await waitForFrame(page);
    const item = (key: string) => page.getByTestId("guide-checklist").locator(`[data-item=${key}]`);
    for (const key of Object.keys(check.unavailable)) {
      await expect.poll(() => item(key).getAttribute("data-tone")).toBe("unavailable");
      expect(await item(key).getByTestId("guide-unavailable").textContent()).toBe(check.unavailable[key]);
      expect(await item(key).getByRole("link").count()).toBe(0);
    }
    expect(await item("ffmpeg_ok").getAttribute("data-tone")).toBe(check.ffmpeg_ok ? "ok" : "neutral");
    expect(await page.getByTestId("guide-ready").count()).toBe(0);
  });

  // The backend's reasons come in the page's language (its locale header), as its analyses do:
  // the guide, the settings' paths and video tabs, in Chinese and in English.
  it.each([
    {
      locale: "zh",
      browser: "zh-CN",
      noObs: "此后端无法使用 OBS。",
      noGame: "此后端在没有 CS2 的环境中运行：录制、游戏内播放和 POV 均不可用。",
      prefix: "本系统不提供此功能：",
      ffmpegInUse: "无需下载：本系统使用已安装的 FFmpeg（Debian 的 ffmpeg 软件包）。",
      ffmpegMissing: "此处不提供 FFmpeg 下载：请安装 Debian 的 ffmpeg 软件包。",
    },
    {
      locale: "en",
      browser: "en-US",
      noObs: "OBS is not available to this backend.",
      noGame: "This backend runs without Counter-Strike 2: recording, in-game playback and POV are not available.",
      prefix: "Not available on this system: ",
      ffmpegInUse: "No download is needed: this system's FFmpeg (Debian's ffmpeg package) is used.",
      ffmpegMissing: "FFmpeg is not downloaded here: install Debian's ffmpeg package.",
    },
  ])("says why in the page's language ($locale)", async (said) => {
    const ffmpegOk = (await app.backend.call("GET", "/api/config/ffmpeg-check")).ok;
    await app.backend.call("PUT", "/api/config", { locale: said.locale });
    const page = await app.open("/", { locale: said.browser });
    await waitForFrame(page);
    const reason = (key: string) => page.getByTestId("guide-checklist").locator(`[data-item=${key}]`).getByTestId("guide-unavailable");
    await expect.poll(() => reason("obs_configured").textContent()).toBe(said.noObs);
    expect(await reason("cs2_path_ok").textContent()).toBe(said.noGame);

    await page.getByTestId("sidebar").locator('a[href="/settings"]').click();
    await page.getByTestId("settings-page").waitFor();
    await page.locator('[data-tab="paths"]').click();
    await expect.poll(() => page.getByTestId("cs2-path-unavailable").textContent()).toBe(said.prefix + said.noGame);
    await page.locator('[data-tab="video"]').click();
    await expect.poll(() => page.getByTestId("obs-path-unavailable").textContent()).toBe(said.prefix + said.noObs);
    // The download is not needed while the system's FFmpeg is used; said as it stands.
    await expect.poll(() => page.getByTestId("ffmpeg-download-unavailable").textContent()).toBe(ffmpegOk ? said.ffmpegInUse : said.ffmpegMissing);
  });

  it("keeps at most one answer open", async () => {
    const page = await app.open("/");
    const faq = page.getByTestId("guide-faq");
    await faq.getByRole("button").nth(0).click();
    await faq.getByRole("button").nth(2).click();
    expect(await faq.locator(".guide-faq-a").count()).toBe(1);
    await faq.getByRole("button").nth(2).click();
    expect(await faq.locator(".guide-faq-a").count()).toBe(0);
  });
});

describe("player configuration page", () => {
  it("shows a failed fetch with its detail, then what the backend says after a refresh", async () => {
    const page = await app.newContext().then((c) => c.newPage());
    await app.intercept(page, "GET", "/api/config-backup/status", { status: 500, detail: "db locked", times: 2 });
    await page.goto(app.backend.url + "/player-game-config");
    await waitForFrame(page);
    const state = () => page.getByTestId("playercfg-status").locator("[data-state]").getAttribute("data-state");
    await expect.poll(state).toBe("fetch-failed");
    expect(await page.getByTestId("playercfg-status").textContent()).toContain("db locked");
    await page.getByRole("button", { name: "刷新" }).click();
    // the page's language: Chinese
    const status = await app.backend.call("GET", "/api/config-backup/status", undefined, { "X-CS2-Quorvis-Locale": "zh" });
    await expect.poll(state).toBe("unavailable");
    expect(await page.getByTestId("playercfg-status").textContent()).toContain(status.unavailable);
  });
});
