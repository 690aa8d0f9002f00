import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

const body = (over: Record<string, unknown> = {}) => ({
  schema_version: 3,
  output: { width: 1920, height: 1080, fps: 60 },
  tracks: [
    { id: "v1", type: "video", label: "V1", clips: [] },
    { id: "a1", type: "audio", label: "A1", clips: [] },
  ],
  ...over,
});

describe("clip editor start", () => {
  it("reopens the last project with a differing recovery draft, restores it and autosaves it", async () => {
    app.backend.state.sniplineProjects = { 12: { id: 12, name: "Final cut", body: body(), updated_at: "2026-12-01T09:00:00" } };
    const draft = body({ markers: [{ id: "mk-1", time_sec: 2, label: "drop", color: "#ff0000" }] });
    const page = await app.open("/snipline", {
      storage: {
        "snipline:lastProjectId": "12",
        "snipline:recovery:v1:12": JSON.stringify({ version: 1, projectId: 12, projectName: "Final cut", body: draft, savedAt: 1 }),
      },
    });
    await waitForFrame(page);
    await expect.poll(() => page.getByRole("textbox", { name: "工程名称" }).inputValue().catch(() => "")).toBe("Final cut");
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.textContent()).toContain("发现未保存的工程内容");
    expect(app.backend.requests("GET", "/api/config/ffmpeg-check").length).toBeGreaterThan(0);
    await dialog.getByRole("button", { name: "恢复未保存内容" }).click();
    const patch = await app.backend.waitFor((r: { method: string; path: string }) => r.method === "PATCH" && r.path === "/api/snipline/projects/12");
    expect(patch.body.name).toBe("Final cut");
    expect(patch.body.body.markers).toEqual([{ id: "mk-1", time_sec: 2, label: "drop", color: "#ff0000" }]);
    await expect.poll(() => page.evaluate(() => localStorage.getItem("snipline:recovery:v1:12"))).toBeNull();
  });

  it("starts without a project when the last one left no draft", async () => {
    app.backend.state.sniplineProjects = { 12: { id: 12, name: "Final cut", body: body() } };
    const page = await app.open("/snipline", { storage: { "snipline:lastProjectId": "12" } });
    await waitForFrame(page);
    await page.getByTestId("snipline-workspace").waitFor();
    await expect.poll(() => app.backend.requests("GET", "/api/snipline/projects").length).toBeGreaterThan(0);
    expect(app.backend.requests("GET", "/api/snipline/projects/12")).toHaveLength(0);
    expect(await page.evaluate(() => localStorage.getItem("snipline:lastProjectId"))).toBeNull();
  });

  it("explains a project of a retired schema and opens nothing", async () => {
    app.backend.state.sniplineProjects = { 5: { id: 5, name: "Old", body: { schema_version: 2 } } };
    const page = await app.open("/snipline", { initScript: "sessionStorage.setItem('snipline:projectId', '5')" });
    await waitForFrame(page);
    await expect.poll(() => page.getByTestId("snipline-error").textContent()).toBe(
      "该工程使用旧版 Snipline 数据结构，当前版本不会迁移或兼容它。你可以删除旧工程，或新建工程继续使用。",
    );
    await page.locator("[data-snipline-start-page]").waitFor();
    expect(await page.locator('[data-snipline-region="toolbar"]').count()).toBe(0);
  });

  it("switches frame blending off in the project when the backend lacks it, and saves that", async () => {
    app.backend.state.ffmpegCheck = { ok: true, tweenforge_available: false, tweenforge_sharpen_available: false };
    app.backend.state.sniplineProjects = { 8: { id: 8, name: "Blend", body: body({ output: { width: 1920, height: 1080, fps: 60, tweenforge_enabled: true, sharpen_enabled: true } }) } };
    const page = await app.open("/snipline", { initScript: "sessionStorage.setItem('snipline:projectId', '8')" });
    await waitForFrame(page);
    const patch = await app.backend.waitFor((r: { method: string; path: string }) => r.method === "PATCH" && r.path === "/api/snipline/projects/8");
    expect(patch.body.body.output).toMatchObject({ tweenforge_enabled: false, sharpen_enabled: false });
  });
});
