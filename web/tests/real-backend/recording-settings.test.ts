// The recording settings page on the real backend: its form as the configuration answers it,
// saving, preset files, launch commands, and the visual preview with the HUD layout editor.
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openRecordingSettings, waitForFrame } from "../support/pages";
import { useRealApp } from "./real-app";

const app = useRealApp({ library: false });

const openParams = (path?: string, storage?: Record<string, string>) => openRecordingSettings((p, o) => app.open(p, o), path, storage);
const footer = (page: Page) => page.getByTestId("params-footer-text").textContent();
const lastPut = () => app.requests("PUT", "/api/config").at(-1)?.body as Record<string, any> | undefined;
const preset = (patch: Record<string, unknown> = {}, version = 7) => ({
  format: "cs2-quorvis-recording-preset",
  version,
  exported_at: "2026-01-01T00:00:00.000Z",
  preset: {
    recording_global_pacing: { pre_first_sec: 15 },
    default_record_warmup: { pov_voice_mode: "enemy", tv_nochat: false },
    cs2_extra_launch_args: "-high",
    record_inject_console_lines: "",
    obs_transition_enabled: true,
    obs_transition_name: "Cut",
    obs_transition_duration_ms: 300,
    experimental_pov_enabled: false,
    ...patch,
  },
});
const importFile = (page: Page, body: unknown, name = "p.json") =>
  page.getByTestId("preset-file-input").setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(typeof body === "string" ? body : JSON.stringify(body)) });

describe("recording settings page", () => {
  it("counts unsaved changes and discards them", async () => {
    await app.backend.call("PUT", "/api/config", { recording_global_pacing: { pre_first_sec: 2 } });
    const page = await openParams();
    expect(await footer(page)).toBe("保存后，以后的每次录制都使用这些设置。");
    await page.getByTestId("rp-pre").locator("input").fill("4");
    await page.getByTestId("rp-voice").getByRole("radio", { name: "静音" }).click();
    await expect.poll(() => footer(page)).toBe("2 项未保存的更改");
    await page.getByTestId("rp-pre").locator("input").fill("2");
    await expect.poll(() => footer(page)).toBe("1 项未保存的更改");
    await page.getByRole("button", { name: "放弃更改" }).click();
    await expect.poll(() => footer(page)).toBe("保存后，以后的每次录制都使用这些设置。");
    expect(await page.getByTestId("rp-voice").getByRole("radio", { name: "队友" }).getAttribute("aria-checked")).toBe("true");
  });

  it("refuses a half-given resolution and saves the preset once it is valid", async () => {
    const page = await openParams();
    await page.getByRole("textbox", { name: "宽度" }).fill("1920");
    await page.getByTestId("params-save").click();
    await expect.poll(() => page.getByTestId("resolution-error").textContent()).toBe("请同时填写宽度和高度，或都留空。");
    expect(app.requests("PUT", "/api/config")).toHaveLength(0);
    await page.getByRole("textbox", { name: "高度" }).fill("1080");
    await page.getByTestId("rp-aspect").getByRole("radio").nth(2).click();
    await page.getByTestId("rp-gap").locator("input").fill("30");
    await page.getByTestId("params-save").click();
    await expect.poll(() => page.getByTestId("params-save").textContent()).toBe("已保存");
    const body = lastPut()!;
    expect(body.default_record_warmup).toMatchObject({ resolution_width: "1920", resolution_height: "1080", aspect_ratio: "16:9", pov_radar_mode: 0, input_hud_display_mode: "hybrid" });
    expect(body.recording_global_pacing).toMatchObject({ max_gap_sec: 30 });
    expect(body).toMatchObject({ obs_transition_name: "Fade", recording_skybox: "default", experimental: { pov_enabled: false } });
    // the backend keeps what was saved and answers it back
    expect((await app.backend.call("GET", "/api/config")).default_record_warmup).toMatchObject({ resolution_width: "1920", resolution_height: "1080", aspect_ratio: "16:9" });
  });

  it("exports the preset as a version 7 file named by the date", async () => {
    const page = await openParams();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByTestId("preset-export").click()]);
    expect(download.suggestedFilename()).toMatch(/^cs2-quorvis-recording-preset-\d{4}-\d{2}-\d{2}\.json$/);
    const file = JSON.parse(readFileSync((await download.path())!, "utf8"));
    expect(file).toMatchObject({ format: "cs2-quorvis-recording-preset", version: 7, preset: { recording_skybox: "default", default_record_warmup: { pov_voice_mode: "team" } } });
    expect(await page.getByTestId("preset-message").textContent()).toBe("预设已导出。");
  });

  it("rejects damaged preset files and applies a valid one without saving it", async () => {
    const page = await openParams();
    await importFile(page, preset({}, 8));
    await expect.poll(() => page.getByTestId("preset-message").textContent()).toBe("导入预设失败：字段 version 无效");
    await importFile(page, "{not json");
    await expect.poll(() => page.getByTestId("preset-message").textContent()).toContain("导入预设失败：");
    await importFile(page, "x".repeat(262_145));
    await expect.poll(() => page.getByTestId("preset-message").textContent()).toBe("导入预设失败：文件超过 256 KiB。");
    await importFile(page, preset({ recording_map_material: "waxed_reflection", recording_weather_effect: "snow" }));
    await expect.poll(() => page.getByTestId("preset-message").textContent()).toBe("导入预设失败：字段 recording_weather_effect 无效");
    await importFile(page, preset());
    await expect.poll(() => page.getByTestId("preset-message").textContent()).toBe("预设已导入，保存后生效。");
    expect(await page.getByTestId("rp-pre").textContent()).toContain("10s");
    expect(await page.getByTestId("rp-voice").getByRole("radio", { name: "敌人" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByTestId("launch-args").getByTestId("cmd-entry").last().textContent()).toContain("-high");
    expect(app.requests("PUT", "/api/config")).toHaveLength(0);
  });

  it("keeps built-in launch arguments once and counts only active console lines", async () => {
    const page = await openParams();
    const args = page.getByTestId("launch-args");
    await args.getByRole("textbox").last().fill("-novid");
    await args.getByRole("textbox").last().press("Enter");
    expect(await args.getByRole("textbox").last().inputValue()).toBe("");
    expect(await args.getByTestId("cmd-entry").count()).toBe(5);
    const lines = page.getByTestId("console-lines");
    for (const line of ["// note", "# off", "cl_hud_color 4"]) {
      await lines.getByRole("textbox").last().fill(line);
      await lines.getByRole("textbox").last().press("Enter");
    }
    expect(await lines.getByTestId("cmd-entry").count()).toBe(3);
    expect(await page.getByTestId("console-hint").textContent()).toBe("录制开始时执行 1 条命令（以 // 或 # 开头的行会被忽略）。");
  });
});

describe("visual recording preview", () => {
  it("renders the viewmodel for the field of view and switches the reference to over the shoulder", async () => {
    const page = await openParams("/params", { "cs2-quorvis.recording-settings-view.v1": "visual" });
    const camera = page.getByTestId("camera-preview");
    await expect.poll(() => camera.getAttribute("data-status"), { timeout: 15_000 }).toBe("ready");
    expect(await camera.getAttribute("data-projected-viewmodel")).toBe("68");
    expect(await camera.getAttribute("data-background")).toBe("/recording-preview/game-reference/default-world.webp");
    await page.getByRole("tab", { name: "镜头与视野" }).click();
    await page.getByTestId("preview-third-person").locator("input").check();
    await expect.poll(() => camera.getAttribute("data-background")).toBe("/recording-preview/game-reference/default-shoulder.webp");
  });

  it("moves a HUD element with the keys and saves the layout into the warm-up", async () => {
    const page = await openParams("/params", { "cs2-quorvis.recording-settings-view.v1": "visual" });
    await page.getByTestId("edit-hud").check();
    const voice = page.getByTestId("hud-voice");
    await voice.focus();
    await voice.press("Shift+ArrowLeft");
    await page.getByTestId("save-layout").click();
    await expect.poll(() => lastPut()?.default_record_warmup?.anyhud?.components?.voice).toBeTruthy();
    const layout = lastPut()!.default_record_warmup.anyhud;
    expect(layout).toMatchObject({ version: 2, coordinateSpace: "viewport", enabled: true, defaultVisible: true });
    // the voice panel starts 12 design units from the left; Shift moves it by 10
    expect(layout.components.voice.visible).toBe(true);
    expect(layout.components.voice.placement.scale).toBe(1);
    expect(layout.components.voice.placement.x).toBeCloseTo(2 / 1680, 6);
    expect((await app.backend.call("GET", "/api/config")).default_record_warmup.anyhud).toEqual(layout);
  });

  it("offers a retry when the pose data is incomplete", async () => {
    const page = await app.newContext({ storage: { "cs2-quorvis.recording-settings-view.v1": "visual" } }).then((c) => c.newPage());
    await page.route("**/recording-preview/camera-assets/idle.bin", (route) => route.fulfill({ status: 200, body: Buffer.alloc(1816) }));
    await page.goto(`${app.backend.url}/params`);
    await page.getByTestId("camera-failed").waitFor({ timeout: 15_000 });
    await page.unroute("**/recording-preview/camera-assets/idle.bin");
    await page.getByTestId("camera-failed").getByRole("button", { name: "重试" }).click();
    await expect.poll(() => page.getByTestId("camera-preview").getAttribute("data-status"), { timeout: 15_000 }).toBe("ready");
  });
});
