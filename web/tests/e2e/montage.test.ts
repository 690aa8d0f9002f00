import { describe, expect, it } from "vitest";
import { recordedClip } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

async function openStudio(path = "/montage", options = {}) {
  const page = await app.open(path, options);
  await waitForFrame(page);
  await page.getByTestId("montage-studio").waitFor();
  return page;
}

describe("montage studio", () => {
  it("purges missing recordings before listing the pool, and lists nothing while FFmpeg is unusable", async () => {
    app.backend.state.ffmpegCheck = { ok: false, reason: "path_not_found" };
    const page = await openStudio();
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.textContent()).toContain("需要 FFmpeg");
    expect(await dialog.textContent()).toContain("找不到设置的 FFmpeg");
    expect(app.backend.requests("GET", "/api/recorded-clips")).toHaveLength(0);
    await dialog.getByRole("button", { name: "前往设置" }).click();
    await expect.poll(() => new URL(page.url()).pathname + new URL(page.url()).search).toBe("/settings?tab=video");

    app.backend.state.ffmpegCheck = { ok: true };
    const ready = await openStudio();
    await expect.poll(() => ready.getByTestId("pool-card").count()).toBe(4);
    const purge = app.backend.requests("POST", "/api/recorded-clips/purge-missing");
    const list = app.backend.requests("GET", "/api/recorded-clips");
    expect(list.at(-1)!.query).toEqual({ limit: "500", offset: "0" });
    expect(purge.at(-1)!.at).toBeLessThanOrEqual(list.at(-1)!.at);
  });

  it("renders outside texts as text", async () => {
    app.backend.state.recordedClips = [recordedClip(7, { title: "<img src=x onerror=alert(1)>boom" })];
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").first().textContent()).toContain("<img src=x onerror=alert(1)>boom");
    expect(await page.locator(".montage-pool img").count()).toBe(0);
  });

  it("exports the sequence with its cuts and shows the progress until done", async () => {
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(4);
    await page.getByRole("button", { name: "全部加入" }).click();
    await expect.poll(() => page.getByTestId("sequence-row").count()).toBe(4);
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("已加入 4 个片段");
    await page.getByRole("button", { name: "电影" }).click();
    await page.getByTestId("export-filename").fill("final cut");
    await page.getByTestId("export-dir").fill("E:\\Out\\");
    await page.getByTestId("export-dir").blur();
    await expect.poll(() => app.backend.requests("PUT", "/api/config").length).toBe(1);
    expect(app.backend.requests("PUT", "/api/config")[0].body).toEqual({ montage_export_dir: "E:\\Out" });
    await page.getByTestId("montage-export").click();
    const start = await app.backend.waitFor((r: { method: string; path: string }) => r.method === "POST" && r.path === "/api/montage/export");
    expect(start.body).toMatchObject({
      recorded_clip_ids: [1, 2, 3, 4],
      ordered_ids: ["1", "2", "3", "4"],
      timeline_ids: ["1", "2", "3", "4"],
      transitions: { "1": { type: "fade", duration: 0.4 }, "2": { type: "fade", duration: 0.4 }, "3": { type: "fade", duration: 0.4 } },
      bgm_path: null,
      intro_path: null,
      outro_path: null,
      output_path: "E:\\Out\\final cut.mp4",
      theme_id: "film",
      tweenforge_enabled: false,
      radar_enabled: true,
    });
    expect(start.body).not.toHaveProperty("bgm_volume");
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.textContent(), { timeout: 10_000 }).toContain("导出完成");
    expect(await dialog.textContent()).toContain("final cut.mp4");
    expect(await dialog.textContent()).toContain("返回合辑工作台");
    const polls = app.backend.requests("GET", /^\/api\/montage\/exports\/m\d+$/);
    expect(polls.length).toBe(2);
    expect(polls[1].at - polls[0].at).toBeGreaterThanOrEqual(950);
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("合辑导出完成");
  });

  it("shows an export failure through its error text", async () => {
    app.backend.state.montageExportScript = ["error"];
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(4);
    await page.getByRole("button", { name: "全部加入" }).click();
    app.backend.override("GET", /^\/api\/montage\/exports\/m\d+$/, { body: { status: "error", error: "片段文件不存在：clip_02.mp4" } });
    await page.getByTestId("montage-export").click();
    await expect.poll(() => page.getByTestId("export-error").textContent()).toBe("片段文件已丢失：clip_02.mp4");
  });

  it("refuses to export an empty sequence and says why", async () => {
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(4);
    await page.getByTestId("montage-export").click();
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("序列中没有片段");
    expect(app.backend.requests("POST", "/api/montage/export")).toHaveLength(0);
  });

  it("saves a draft without default image durations and reopens one with a missing clip reported", async () => {
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(4);
    await page.getByTestId("pool-card").nth(0).click();
    await page.getByTestId("pool-card").nth(1).click({ modifiers: ["Control"] });
    await page.getByRole("button", { name: "加入所选" }).click();
    await page.getByRole("textbox", { name: "草稿名称" }).fill("Cup run");
    await page.getByTestId("montage-save-draft").click();
    const save = await app.backend.waitFor((r: { method: string; path: string }) => r.method === "POST" && r.path === "/api/montage/projects");
    expect(save.body).toMatchObject({ project_id: null, name: "Cup run", recorded_clip_ids: [1, 2], timeline_ids: ["1", "2"], transitions: { "1": { type: "cut", duration: 0.25 } } });
    expect(save.body).not.toHaveProperty("intro_image_duration");
    expect(save.body).not.toHaveProperty("outro_image_duration");
    await expect.poll(() => page.getByTestId("montage-status").textContent()).toContain("已于");

    app.backend.state.montageDrafts = [
      { id: 77, name: "Old", output_filename: "old.mp4", clip_count: 2, updated_at: "2026-10-01T10:00:00", has_bgm: false, body: { recorded_clip_ids: [3, 99], timeline_ids: ["3", "99"], outro_image_duration: 5 } },
    ];
    await page.getByRole("button", { name: "草稿", exact: true }).click();
    await page.getByTestId("drafts-list").getByRole("button", { name: "打开" }).click();
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("草稿已打开，1 个片段已不在素材库中");
    await expect.poll(() => page.getByTestId("sequence-row").count()).toBe(1);
  });

  it("keeps following an export while the user is on another page and announces it once on return", async () => {
    app.backend.state.montageExportScript = ["running", "running", "done"];
    const page = await app.open("/library");
    await waitForFrame(page);
    await page.getByRole("link", { name: "集锦工作台" }).click();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(4);
    await page.getByRole("button", { name: "全部加入" }).click();
    await page.getByTestId("montage-export").click();
    await page.getByTestId("export-stage").waitFor();
    // the running dialog covers the page; the browser's back button still leaves it
    await page.goBack();
    await page.getByTestId("match-card").first().waitFor();
    await expect.poll(() => app.backend.requests("GET", /^\/api\/montage\/exports\/m\d+$/).length, { timeout: 10_000 }).toBe(3);
    await page.getByRole("link", { name: "集锦工作台" }).click();
    await expect.poll(() => page.getByTestId("status-toast").textContent()).toContain("合辑导出完成");
    // The frame's notice (beneath the pages) outlives a page change; once read, it is closed.
    await page.getByTestId("status-toast").locator("button").last().click();
    await page.getByRole("link", { name: "Demo 库" }).click();
    await page.getByTestId("match-card").first().waitFor();
    await page.getByRole("link", { name: "集锦工作台" }).click();
    await page.getByTestId("montage-studio").waitFor();
    await page.waitForTimeout(500);
    expect(await page.getByTestId("status-toast").count()).toBe(0);
  });

  it("asks before frame blending and holds the confirm button for three seconds", async () => {
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(4);
    await page.getByRole("button", { name: "全部加入" }).click();
    await page.getByTestId("tweenforge-toggle").click();
    const confirm = page.getByTestId("tweenforge-confirm");
    await expect.poll(() => confirm.textContent()).toMatch(/^请阅读（[23]）$/);
    expect(await confirm.isDisabled()).toBe(true);
    expect(await page.getByTestId("tweenforge-toggle").isChecked()).toBe(false);
    await expect.poll(() => confirm.isEnabled(), { timeout: 5000 }).toBe(true);
    await confirm.click();
    expect(await page.getByTestId("tweenforge-toggle").isChecked()).toBe(true);
    await page.getByTestId("export-dir").fill("E:\\Out");
    await page.getByTestId("montage-export").click();
    const start = await app.backend.waitFor((r: { method: string; path: string }) => r.method === "POST" && r.path === "/api/montage/export");
    expect(start.body.tweenforge_enabled).toBe(true);
  });

  it("names why blending is blocked when a clip's frame rate differs", async () => {
    app.backend.state.recordedClips = [recordedClip(1), recordedClip(2, { fps: 30 })];
    const page = await openStudio();
    await expect.poll(() => page.getByTestId("pool-card").count()).toBe(2);
    await page.getByRole("button", { name: "全部加入" }).click();
    await expect.poll(() => page.getByTestId("tweenforge-reason").textContent()).toBe("片段帧率不一致，无法补帧。");
    expect(await page.getByTestId("tweenforge-toggle").isDisabled()).toBe(true);
  });
});
