import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

type Req = { method: string; path: string; body: Record<string, any> };
const body = (over: Record<string, unknown> = {}) => ({
  schema_version: 3,
  output: { width: 1920, height: 1080, fps: 60 },
  tracks: [
    { id: "v1", type: "video", label: "V1", clips: [] },
    { id: "a1", type: "audio", label: "A1", clips: [] },
  ],
  ...over,
});
const project = (id: number, name: string, day: number, over: Record<string, unknown> = {}) => ({ id, name, body: body(over), updated_at: `2026-11-${String(day).padStart(2, "0")}T10:00:00` });

async function openStart(): Promise<Page> {
  const page = await app.open("/snipline");
  await waitForFrame(page);
  await page.locator("[data-snipline-start-page]").waitFor();
  return page;
}

async function openProject(id: number): Promise<Page> {
  const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return page;
}

describe("clip editor start page and new-project dialog", () => {
  it("blocks the editor while FFmpeg is unusable and opens nothing", async () => {
    app.backend.state.ffmpegCheck = { ok: false, reason: "ffmpeg_not_found" };
    app.backend.state.sniplineProjects = { 1: project(1, "Cut", 2) };
    const page = await app.open("/snipline", { initScript: "sessionStorage.setItem('snipline:projectId', '1')" });
    await waitForFrame(page);
    await page.getByText("无法使用 Snipline").waitFor();
    expect(await page.locator("[data-snipline-start-page], [data-snipline-region]").count()).toBe(0);
    expect(app.backend.requests("GET", "/api/snipline/projects/1")).toHaveLength(0);
  });

  it("lists the 12 most recent of 15 projects, newest first", async () => {
    app.backend.state.sniplineProjects = Object.fromEntries(Array.from({ length: 15 }, (_, i) => [i + 1, project(i + 1, `Cut ${i + 1}`, i + 1)]));
    const page = await openStart();
    const names = page.locator("[data-snipline-start-page] .snipline-start-name");
    await expect.poll(() => names.count()).toBe(12);
    expect((await names.allTextContents()).slice(0, 2)).toEqual(["Cut 15", "Cut 14"]);
  });

  it("switches to a custom size when a size is typed, refuses 29.97 FPS and creates within the size limits", async () => {
    const page = await openStart();
    await page.getByRole("button", { name: /新建工程/ }).first().click();
    const dialog = page.getByRole("dialog", { name: "新建工程" });
    await dialog.getByRole("spinbutton", { name: "宽" }).fill("2000");
    expect(await dialog.getByRole("button", { name: "自定义" }).getAttribute("aria-pressed")).toBe("true");
    const fps = dialog.locator("#snipline-new-project-fps");
    await fps.fill("29.97");
    const create = dialog.getByRole("button", { name: "创建工程" });
    expect(await create.isDisabled()).toBe(true);
    expect(await dialog.getByText("请输入 1–1000 之间的整数 FPS。").count()).toBe(1);
    await fps.fill("30");
    await dialog.getByRole("spinbutton", { name: "宽" }).fill("100");
    await create.click();
    const created = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/projects")) as Req;
    expect(created.body.name).toBe("未命名工程");
    expect(created.body.body.output).toMatchObject({ width: 320, height: 1080, fps: 30 });
    await page.locator('[data-snipline-region="toolbar"]').waitFor();
  });
});

describe("clip editor project manager", () => {
  it("filters by name, selects all shown, and keeps the selection when the backend refuses the batch delete", async () => {
    app.backend.state.sniplineProjects = { 1: project(1, "Clip A", 2), 2: project(2, "b", 3) };
    const page = await openProject(2);
    await page.getByRole("button", { name: "工程" }).click();
    const manager = page.getByRole("dialog", { name: "工程管理" });
    await manager.getByRole("textbox", { name: "搜索工程名称" }).fill("clip");
    await expect.poll(() => manager.locator(".snipline-project-row").count()).toBe(1);
    const all = manager.getByRole("checkbox", { name: /全选/ });
    await all.check();
    expect(await all.isChecked()).toBe(true);
    expect(await manager.getByText("已选 1 个").count()).toBe(1);
    app.backend.override("POST", "/api/snipline/projects/batch-delete", { status: 500, detail: "locked", times: 1 });
    page.on("dialog", (d) => void d.accept());
    await manager.getByRole("button", { name: "删除选中（1）" }).click();
    await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/projects/batch-delete");
    await expect.poll(() => manager.getByText("已选 1 个").count()).toBe(1);
    expect(app.backend.requests("POST", "/api/snipline/projects/batch-delete")[0].body).toEqual({ ids: [1] });
  });

  it("draws the select-all text beside its box, inside the label and readable in the light theme", async () => {
    app.backend.state.sniplineProjects = { 1: project(1, "Clip A", 2), 2: project(2, "b", 3) };
    const page = await app.open("/snipline", { storage: { "cs2-quorvis-theme": "light" }, initScript: "sessionStorage.setItem('snipline:projectId', '2')" });
    await waitForFrame(page);
    await page.getByRole("button", { name: "工程" }).click();
    const all = page.getByRole("dialog", { name: "工程管理" }).getByRole("checkbox", { name: "全选（2）" });
    const look = await all.evaluate((box) => {
      const label = box.closest("label")!;
      const text = Array.from(label.childNodes).find((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim())!;
      const range = document.createRange();
      range.selectNodeContents(text);
      const textBox = range.getBoundingClientRect();
      const boxRect = box.getBoundingClientRect();
      const labelRect = label.getBoundingClientRect();
      const rgb = (c: string) => c.match(/[\d.]+/g)!.map(Number);
      let bg = label as HTMLElement | null;
      while (bg && rgb(getComputedStyle(bg).backgroundColor)[3] === 0) bg = bg.parentElement;
      const luminance = (c: number[]) => {
        const [r, g, b] = c.slice(0, 3).map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const [l1, l2] = [luminance(rgb(getComputedStyle(label).color)), luminance(rgb(getComputedStyle(bg ?? document.body).backgroundColor))].sort((a, b) => b - a);
      return {
        textRightOfBox: textBox.left >= boxRect.right,
        textInsideLabel: textBox.left >= labelRect.left && textBox.right <= labelRect.right + 0.5 && textBox.bottom <= labelRect.bottom + 0.5,
        oneLine: textBox.height < 2 * parseFloat(getComputedStyle(label).fontSize) + 2,
        contrast: (l1 + 0.05) / (l2 + 0.05),
      };
    });
    expect(look).toMatchObject({ textRightOfBox: true, textInsideLabel: true, oneLine: true });
    expect(look.contrast).toBeGreaterThanOrEqual(4.5);
  });
});

describe("clip editor markers, storage and presets", () => {
  it("finds markers by time text, deletes a row without asking and several only after confirming", async () => {
    const markers = [55, 60, 65, 70].map((t) => ({ id: `m${t}`, time_sec: t, label: `at ${t}`, color: "#f59e0b" }));
    app.backend.state.sniplineProjects = { 3: project(3, "Markers", 2, { markers }) };
    const page = await openProject(3);
    await page.getByRole("button", { name: "标记" }).click();
    const panel = page.getByRole("dialog", { name: "标记点管理" });
    await panel.getByRole("textbox", { name: "搜索名称或时间" }).fill("01:0");
    const rows = panel.getByTestId("snipline-marker-row");
    await expect.poll(() => rows.count()).toBe(2);
    expect(await rows.locator(".snipline-marker-label").evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(["at 60", "at 65"]);
    let asked = 0;
    page.on("dialog", (d) => {
      asked += 1;
      void d.accept();
    });
    await rows.first().getByRole("button", { name: "删除" }).click();
    await expect.poll(() => rows.count()).toBe(1);
    expect(asked).toBe(0);
    await panel.getByRole("textbox", { name: "搜索名称或时间" }).fill("");
    await panel.getByRole("button", { name: "全选列表" }).click();
    await panel.locator(".btn-danger").getByText("删除").click();
    await expect.poll(() => rows.count()).toBe(0);
    expect(asked).toBe(1);
  });

  it("shows the proxy cache in readable sizes and disables the cleanup without orphan files", async () => {
    app.backend.state.sniplineProjects = { 4: project(4, "Storage", 2) };
    const page = await openProject(4);
    await page.getByRole("button", { name: "存储与版本管理" }).click();
    const dialog = page.getByRole("dialog", { name: "Snipline 工程管理" });
    await expect.poll(() => dialog.textContent()).toContain("1.5 KB");
    expect(await dialog.getByRole("button", { name: "清理无用代理" }).isDisabled()).toBe(true);
    expect(await dialog.getByText("保存工程或开始导出后，这里会出现可恢复的版本。").count()).toBe(1);
  });

  it("applies a saved preset to the whole project and lists every warning it returns", async () => {
    app.backend.state.sniplineProjects = { 5: project(5, "Look", 2) };
    app.backend.state.sniplinePresets = [{ id: 7, name: "Warm grade", kind: "color_grade" }];
    app.backend.state.sniplinePresetWarnings = [{ kind: "font", path: "C:/f.ttf", message: "字体缺失" }, { kind: "audio", path: "C:/a.mp3", message: "音频缺失" }];
    const page = await openProject(5);
    await page.getByRole("button", { name: "预设" }).click();
    await page.getByText("Warm grade").waitFor();
    await page.getByRole("button", { name: "应用" }).click();
    const applied = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/presets/7/apply")) as Req;
    expect(applied.body).toMatchObject({ project_id: 5, scope: "project" });
    expect(applied.body.project_body.tracks).toHaveLength(2);
    await page.getByText("字体缺失").waitFor();
    expect(await page.getByText("音频缺失").count()).toBe(1);
  });
});
