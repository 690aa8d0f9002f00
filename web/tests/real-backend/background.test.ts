// The workshop background on the real backend, which serves the map loops with the interface.
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";

const app = useRealApp({ library: false });
const SETTINGS = "cs2-quorvis:tarrow-settings:v1";

describe("workshop background", () => {
  it("plays the chosen map loop and hides the splash once it has data", async () => {
    const page = await app.open("/library", { storage: { [SETTINGS]: '{"background":"nuke"}' } });
    await waitForFrame(page);
    const layer = page.getByTestId("workshop-background");
    await expect.poll(() => layer.getAttribute("data-background")).toBe("nuke");
    await expect.poll(() => page.getByTestId("workshop-splash").getAttribute("data-state")).toBe("ready");
    const video = await page.locator("video").evaluate((v: HTMLVideoElement) => ({ muted: v.muted, loop: v.loop, src: v.currentSrc, pip: v.disablePictureInPicture }));
    expect(video).toMatchObject({ muted: true, loop: true, pip: true });
    expect(video.src.endsWith("/workshop/bg-nuke.webm")).toBe(true);
  });

  it("shows the failure text when the video cannot be loaded", async () => {
    const context = await app.newContext({ storage: { [SETTINGS]: '{"background":"vertigo"}' } });
    const page = await context.newPage();
    await page.route("**/workshop/bg-vertigo.webm", (route) => route.fulfill({ status: 404, body: "" }));
    await page.goto(app.backend.url + "/library");
    const splash = page.getByTestId("workshop-splash");
    await expect.poll(() => splash.getAttribute("data-state")).toBe("failed");
    expect(await splash.textContent()).toBe("背景加载失败。");
  });

  it("follows a change made in another page without a reload", async () => {
    const context = await app.newContext();
    const shown = await context.newPage();
    await shown.goto(app.backend.url + "/library");
    const layer = shown.getByTestId("workshop-background");
    await expect.poll(() => layer.getAttribute("data-background")).toBe("solid");
    const other = await context.newPage();
    await other.goto(app.backend.url + "/analysis");
    await other.evaluate((key) => localStorage.setItem(key, JSON.stringify({ background: "cs2_train" })), SETTINGS);
    await expect.poll(() => layer.getAttribute("data-background")).toBe("cs2_train");
    // the same page follows the change event
    await shown.evaluate((key) => {
      localStorage.setItem(key, JSON.stringify({ background: "solid" }));
      window.dispatchEvent(new Event("cs2-quorvis:tarrow-background-changed"));
    }, SETTINGS);
    await expect.poll(() => layer.getAttribute("data-background")).toBe("solid");
  });
});
