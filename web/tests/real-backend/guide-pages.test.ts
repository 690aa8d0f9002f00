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
    const status = await app.backend.call("GET", "/api/config-backup/status");
    await expect.poll(state).toBe("unavailable");
    expect(await page.getByTestId("playercfg-status").textContent()).toContain(status.unavailable);
  });
});
