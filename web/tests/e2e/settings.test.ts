// Settings states the real backend does not offer here: a webhook that answers, a storage move
// in progress, the demo cache, OBS, the FFmpeg download and sky materials (the page's other tests
// run on the real backend).
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

async function openSettings(path = "/settings", locale = "en"): Promise<Page> {
  app.backend.state.config.locale = locale;
  const page = await app.open(path);
  await waitForFrame(page);
  await page.getByTestId("settings-page").waitFor();
  return page;
}

const saveBarText = (page: Page) => page.getByTestId("save-bar-text").textContent();

describe("settings form", () => {
  it("shows the detail of a webhook that answered with an error", async () => {
    const page = await openSettings("/settings?tab=webhook");
    await page.getByTestId("section-webhook").waitFor();
    await page.getByTestId("webhook-url").fill("https://hooks.example/bad");
    await page.getByRole("button", { name: "Send test message" }).click();
    await expect.poll(() => page.getByTestId("webhook-test-result").textContent()).toBe("HTTP 404 from webhook");
    expect(app.backend.requests("POST", "/api/config/test-webhook")[0].body).toEqual({ url: "https://hooks.example/bad" });
  });
});

describe("settings storage", () => {
  it("a cancelled media migration warns and leaves the configuration's folder alone", async () => {
    app.backend.state.migrationJobs = [
      { status: "running", stage: "copying", progress: 0.25, copied_files: 10, total_files: 40 },
      { status: "cancelled", stage: "cancelled", path: "C:\\Data\\Snipline" },
    ];
    const page = await openSettings("/settings?tab=paths");
    page.on("dialog", (d) => void d.accept());
    const row = page.getByTestId("snipline-storage-row");
    await row.getByRole("textbox").fill("E:\\Media");
    await row.getByRole("button", { name: "Move here" }).click();
    await expect.poll(() => row.getByTestId("snipline-storage-message").textContent()).toBe("The move was cancelled; the media stay in the old folder.");
    expect(await row.getByTestId("snipline-storage-message").getAttribute("class")).toContain("amber");
    expect(await row.getByRole("textbox").inputValue()).toBe("C:\\Data\\Snipline");
    expect(app.backend.requests("GET", "/api/snipline/storage/migrate/job-1").length).toBe(2);
    await page.getByTestId("save-bar").waitFor({ state: "detached" });
    expect(app.backend.requests("PUT", "/api/config")).toHaveLength(0);
  });

  it("a demo cache migration records the new folder in both copies", async () => {
    const page = await openSettings("/settings?tab=paths", "zh");
    page.on("dialog", (d) => void d.accept());
    const row = page.getByTestId("demo-cache-row");
    await row.getByRole("textbox").fill("  F:\\Cache  ");
    await row.getByRole("button", { name: "迁移到此处" }).click();
    await expect.poll(() => row.getByTestId("demo-cache-message").textContent()).toBe("Demo 缓存已迁移：120 个文件，更新 25 条记录");
    expect(app.backend.requests("POST", "/api/demo-cache/migrate")[0].body).toEqual({ destination: "F:\\Cache" });
    expect(await page.getByTestId("save-bar").count()).toBe(0);
  });
});

describe("settings video tools", () => {
  it("checks the connection, lists the calibration issues and fixes them after saving the form", async () => {
    const page = await openSettings("/settings?tab=video");
    await page.getByTestId("obs-check").click();
    await expect.poll(() => page.getByTestId("obs-check-result").textContent()).toBe("Connected to OBS");
    const rows = page.getByTestId("obs-rows");
    await expect.poll(() => rows.locator("[data-state=issue]").evaluateAll((els) => els.map((e) => e.getAttribute("data-row")))).toEqual(["canvas", "encoder", "format"]);
    expect(await rows.locator("[data-row=encoder]").textContent()).toContain("x264 runs on the processor; NVIDIA NVENC H.264 is recommended");
    await page.getByText("3 settings need attention").waitFor();
    expect(app.backend.requests("POST", "/api/obs/config-check")[0].body).toEqual({ host: "localhost", port: 4455, password: "****secret", obs_path: "" });

    await page.getByTestId("obs-fix").click();
    await expect.poll(() => page.getByTestId("obs-fix-changed").textContent()).toBe("Canvas set to 2560×1440Format set to Hybrid MP4");
    const put = app.backend.requests("PUT", "/api/config")[0];
    const calibrate = app.backend.requests("POST", "/api/obs-config/calibrate")[0];
    expect(put.at).toBeLessThanOrEqual(calibrate.at);
    await page.getByTestId("obs-restart-alert").waitFor();
    await page.getByTestId("obs-restart-alert").getByRole("button", { name: "Close" }).click();
    await page.getByTestId("obs-restart-alert").waitFor({ state: "detached" });
  });

  it("keeps the fix disabled when only an advisory encoder row fails with a software streaming encoder", async () => {
    const s = app.backend.state.obsStatus;
    s.video.base_width = 2560;
    s.video.base_height = 1440;
    s.recording.format = "hybrid_mp4";
    s.recording.stream_encoder = "obs_x264";
    const page = await openSettings("/settings?tab=video");
    await page.getByTestId("obs-check").click();
    await page.getByText("1 setting needs attention").waitFor();
    expect(await page.getByTestId("obs-fix").isDisabled()).toBe(true);
  });

  it("follows an FFmpeg download without a total and puts the installed path into the form", async () => {
    app.backend.state.ffmpeg = [
      { phase: "idle" },
      { phase: "downloading", downloaded_bytes: 5242880, source_label: "mirror A" },
      { phase: "extracting" },
      { phase: "done", path: "C:\\Tools\\ffmpeg.exe" },
    ];
    const page = await openSettings("/settings?tab=video");
    const control = page.getByTestId("ffmpeg-download");
    await control.getByRole("button", { name: "Download FFmpeg" }).click();
    await expect.poll(() => control.textContent()).toContain("Downloading FFmpeg… 5.0 MiB");
    expect(await page.getByTestId("ffmpeg-bar").getAttribute("style")).toContain("width: 8%");
    await expect.poll(() => control.getAttribute("data-phase")).toBe("done");
    await expect.poll(() => page.getByTestId("ffmpeg-path").inputValue()).toBe("C:\\Tools\\ffmpeg.exe");
    expect(await page.getByTestId("save-bar").count()).toBe(0);
  });
});

describe("settings game resources", () => {
  it("lists the cartoon group in order, uploads with the material's name and fires the reset when the used sky goes", async () => {
    app.backend.state.config.recording_skybox = "custom:0123456789abcdef0123456789abcdef";
    const page = await openSettings("/settings?tab=game-resources");
    await expect.poll(() => page.getByTestId("skybox-builtins").locator("[data-skybox]").evaluateAll((els) => els.map((e) => e.getAttribute("data-skybox")))).toEqual(["cartoon", "cartoon2", "cartoon3", "cartoon10"]);
    const own = page.getByTestId("skybox-own");
    expect(await own.textContent()).toContain("<b>Night</b>");
    expect(await own.locator("b").count()).toBe(0);
    expect(await page.getByTestId("save-bar").count()).toBe(0);

    await page.getByTestId("skybox-add").click();
    const form = page.getByTestId("skybox-form");
    await form.getByLabel("Material file (.vmat_c)").setInputFiles({ name: "night.vmat_c", mimeType: "application/octet-stream", buffer: Buffer.from("m") });
    await form.getByLabel("Texture file (.vtex_c)").setInputFiles({ name: "night.vtex_c", mimeType: "application/octet-stream", buffer: Buffer.from("t") });
    await page.getByTestId("skybox-upload").click();
    await expect.poll(() => page.getByTestId("skybox-message").textContent()).toBe("Sky material added");
    const parts = app.backend.requests("POST", "/api/game-resources/skyboxes")[0].body;
    expect(parts.map((p: { name: string }) => p.name)).toEqual(["display_name", "material_file", "texture_file"]);
    expect(parts[0].text).toBe("night");

    await page.evaluate(() => window.addEventListener("cs2-quorvis:recording-skybox-reset", () => ((window as unknown as { __reset: number }).__reset = 1)));
    page.on("dialog", (d) => void d.accept());
    await own.locator('[data-skybox^="custom:0123"]').getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => page.getByTestId("skybox-message").textContent()).toBe("Sky material deleted; recordings use the default sky again");
    expect(await page.evaluate(() => (window as unknown as { __reset?: number }).__reset)).toBe(1);
  });
});
