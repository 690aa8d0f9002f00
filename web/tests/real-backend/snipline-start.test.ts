// The clip editor's start on the real backend: the last project reopened with its recovery draft
// (restored and autosaved), a last project without a draft, frame blending switched off because
// this backend never has it, the start page's list of recent projects, the new-project dialog's
// limits, the project manager's filter, select-all and a refused batch delete, and the marker
// panel's search and deletes, and the editor blocked while the configured FFmpeg does not exist.
// Projects are stored through the backend's own routes; each test starts with none.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, it } from "vitest";
import { emptySniplineBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useRealApp, type Call } from "./real-app";

const app = useRealApp({ library: false });

const body = (over: Record<string, unknown> = {}) => emptySniplineBody(over) as Record<string, any>;

async function create(name: string, over: Record<string, unknown> = {}): Promise<number> {
  return (await app.backend.call("POST", "/api/snipline/projects", { name, body: body(over) })).id;
}

beforeEach(async () => {
  const { items } = await app.backend.call("GET", "/api/snipline/projects?limit=1000");
  if (items.length) await app.backend.call("POST", "/api/snipline/projects/batch-delete", { ids: items.map((p: { id: number }) => p.id) });
});

async function openProject(id: number, storage?: Record<string, string>): Promise<Page> {
  const page = await app.open("/snipline", { storage, initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return page;
}

describe("clip editor start", () => {
  it("reopens the last project with a differing recovery draft, restores it and autosaves it", async () => {
    const id = await create("Final cut");
    const draft = body({ markers: [{ id: "mk-1", time_sec: 2, label: "drop", color: "#ff0000" }] });
    const page = await app.open("/snipline", {
      storage: {
        "snipline:lastProjectId": String(id),
        [`snipline:recovery:v1:${id}`]: JSON.stringify({ version: 1, projectId: id, projectName: "Final cut", body: draft, savedAt: 1 }),
      },
    });
    await waitForFrame(page);
    await expect.poll(() => page.getByRole("textbox", { name: "工程名称" }).inputValue().catch(() => "")).toBe("Final cut");
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.textContent()).toContain("发现未保存的工程内容");
    expect(app.requests("GET", "/api/config/ffmpeg-check").length).toBeGreaterThan(0);
    await dialog.getByRole("button", { name: "恢复未保存内容" }).click();
    const patch = await app.waitFor((r: Call) => r.method === "PATCH" && r.path === `/api/snipline/projects/${id}`);
    expect(patch.body.name).toBe("Final cut");
    expect(patch.body.body.markers).toEqual([{ id: "mk-1", time_sec: 2, label: "drop", color: "#ff0000" }]);
    await expect.poll(() => page.evaluate((key) => localStorage.getItem(key), `snipline:recovery:v1:${id}`)).toBeNull();
    // the backend stored the restored draft
    await expect.poll(async () => (await app.backend.call("GET", `/api/snipline/projects/${id}`)).body.markers).toMatchObject([{ id: "mk-1", time_sec: 2, label: "drop" }]);
  });

  it("starts without a project when the last one left no draft", async () => {
    const id = await create("Final cut");
    const page = await app.open("/snipline", { storage: { "snipline:lastProjectId": String(id) } });
    await waitForFrame(page);
    await page.getByTestId("snipline-workspace").waitFor();
    await expect.poll(() => app.requests("GET", "/api/snipline/projects").length).toBeGreaterThan(0);
    expect(app.requests("GET", `/api/snipline/projects/${id}`)).toHaveLength(0);
    expect(await page.evaluate(() => localStorage.getItem("snipline:lastProjectId"))).toBeNull();
  });

  it("switches frame blending off in the project, as this backend never has it, and saves that", async () => {
    expect((await app.backend.call("GET", "/api/config/ffmpeg-check")).tweenforge_available).toBe(false);
    const id = await create("Blend", { output: { width: 1920, height: 1080, fps: 60, tweenforge_enabled: true } });
    await openProject(id);
    const patch = await app.waitFor((r: Call) => r.method === "PATCH" && r.path === `/api/snipline/projects/${id}`);
    expect(patch.body.body.output).toMatchObject({ tweenforge_enabled: false });
    await expect.poll(async () => (await app.backend.call("GET", `/api/snipline/projects/${id}`)).body.output.tweenforge_enabled).toBe(false);
  });
});

describe("clip editor start page and new-project dialog", () => {
  it("lists the 12 most recent of 15 projects, newest first", async () => {
    for (let i = 1; i <= 15; i += 1) await create(`Cut ${i}`);
    const page = await app.open("/snipline");
    await waitForFrame(page);
    const names = page.locator("[data-snipline-start-page] .snipline-start-name");
    await expect.poll(() => names.count()).toBe(12);
    expect((await names.allTextContents()).slice(0, 2)).toEqual(["Cut 15", "Cut 14"]);
  });

  it("switches to a custom size when a size is typed, refuses 29.97 FPS and creates within the size limits", async () => {
    const page = await app.open("/snipline");
    await waitForFrame(page);
    await page.locator("[data-snipline-start-page]").waitFor();
    await page.getByRole("button", { name: /新建工程/ }).first().click();
    const dialog = page.getByRole("dialog", { name: "新建工程" });
    await dialog.getByRole("spinbutton", { name: "宽" }).fill("2000");
    expect(await dialog.getByRole("button", { name: "自定义" }).getAttribute("aria-pressed")).toBe("true");
    const fps = dialog.locator("#snipline-new-project-fps");
    await fps.fill("29.97");
    const createButton = dialog.getByRole("button", { name: "创建工程" });
    expect(await createButton.isDisabled()).toBe(true);
    expect(await dialog.getByText("请输入 1–1000 之间的整数 FPS。").count()).toBe(1);
    await fps.fill("30");
    await dialog.getByRole("spinbutton", { name: "宽" }).fill("100");
    await createButton.click();
    const created = await app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/snipline/projects");
    expect(created.body.name).toBe("未命名工程");
    expect(created.body.body.output).toMatchObject({ width: 320, height: 1080, fps: 30 });
    await page.locator('[data-snipline-region="toolbar"]').waitFor();
    // the backend took the project as the dialog made it
    const { items } = await app.backend.call("GET", "/api/snipline/projects");
    expect(items.map((p: { name: string }) => p.name)).toEqual(["未命名工程"]);
    expect((await app.backend.call("GET", `/api/snipline/projects/${items[0].id}`)).body.output).toMatchObject({ width: 320, height: 1080, fps: 30 });
  });
});

describe("clip editor start page by keyboard", () => {
  // Tabs forward until the focused element is the one named; fails when the tab order never reaches it.
  async function tabTo(page: Page, name: string | RegExp) {
    for (let i = 0; i < 80; i += 1) {
      await page.keyboard.press("Tab");
      const focused = await page.evaluate(() => (document.activeElement as HTMLElement | null)?.innerText?.trim() ?? "");
      if (typeof name === "string" ? focused === name : name.test(focused)) return;
    }
    throw new Error(`Tab never reached ${name}`);
  }

  it("creates a project with Enter and Space only: the start page's buttons keep their keys", async () => {
    const page = await app.open("/snipline");
    await waitForFrame(page);
    await page.locator("[data-snipline-start-page]").waitFor();
    // the empty list's title and hint read as two lines, not run together
    await expect.poll(() => page.locator("[data-snipline-start-page] .snipline-empty").innerText()).toMatch(/^还没有工程\s+点击左侧新建工程开始剪辑。$/);
    await tabTo(page, /^新建工程/);
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "新建工程" });
    await dialog.waitFor();
    // the name field has the focus
    await page.keyboard.press("ControlOrMeta+A");
    await page.keyboard.type("Keyboard cut");
    await tabTo(page, "9:16");
    await page.keyboard.press(" ");
    expect(await dialog.getByRole("button", { name: "9:16" }).getAttribute("aria-pressed")).toBe("true");
    await tabTo(page, "创建工程");
    await page.keyboard.press("Enter");
    await page.locator('[data-snipline-region="toolbar"]').waitFor();
    const { items } = await app.backend.call("GET", "/api/snipline/projects");
    expect(items.map((p: { name: string }) => p.name)).toEqual(["Keyboard cut"]);
    expect((await app.backend.call("GET", `/api/snipline/projects/${items[0].id}`)).body.output).toMatchObject({ width: 1080, height: 1920 });
  });
});

describe("clip editor project manager", () => {
  it("filters by name, selects all shown, and keeps the selection when the backend refuses the batch delete", async () => {
    const first = await create("Clip A");
    const second = await create("b");
    const page = await openProject(second);
    await page.getByRole("button", { name: "工程" }).click();
    const manager = page.getByRole("dialog", { name: "工程管理" });
    await manager.getByRole("textbox", { name: "搜索工程名称" }).fill("clip");
    await expect.poll(() => manager.locator(".snipline-project-row").count()).toBe(1);
    const all = manager.getByRole("checkbox", { name: /全选/ });
    await all.check();
    expect(await all.isChecked()).toBe(true);
    expect(await manager.getByText("已选 1 个").count()).toBe(1);
    await app.intercept(page, "POST", "/api/snipline/projects/batch-delete", { status: 500, detail: "locked", times: 1 });
    page.on("dialog", (d) => void d.accept());
    await manager.getByRole("button", { name: "删除选中（1）" }).click();
    await app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/snipline/projects/batch-delete");
    await expect.poll(() => manager.getByText("已选 1 个").count()).toBe(1);
    expect(app.requests("POST", "/api/snipline/projects/batch-delete")[0].body).toEqual({ ids: [first] });
    expect((await app.backend.call("GET", "/api/snipline/projects")).total).toBe(2);
  });

  it("draws the select-all text beside its box, inside the label and readable in the light theme", async () => {
    await create("Clip A");
    const id = await create("b");
    const page = await openProject(id, { "cs2-quorvis-theme": "light" });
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

describe("clip editor markers", () => {
  it("finds markers by time text, deletes a row without asking and several only after confirming", async () => {
    const markers = [55, 60, 65, 70].map((t) => ({ id: `m${t}`, time_sec: t, label: `at ${t}`, color: "#f59e0b" }));
    const page = await openProject(await create("Markers", { markers }));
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
});

describe("clip editor without a usable FFmpeg", () => {
  it("blocks the editor while the configured FFmpeg does not exist and opens nothing", async () => {
    const id = await create("Cut");
    const config = await app.backend.call("GET", "/api/config");
    await app.backend.call("PUT", "/api/config", { ...config, ffmpeg_path: join(app.backend.root, "no-such", "ffmpeg") });
    try {
      expect(await app.backend.call("GET", "/api/config/ffmpeg-check")).toMatchObject({ ok: false, reason: "path_not_found" });
      const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
      await waitForFrame(page);
      await page.getByText("无法使用 Snipline").waitFor();
      expect(await page.getByText("找不到设置的 FFmpeg").count()).toBe(1);
      expect(await page.locator("[data-snipline-start-page], [data-snipline-region]").count()).toBe(0);
      expect(app.requests("GET", `/api/snipline/projects/${id}`)).toHaveLength(0);
    } finally {
      await app.backend.call("PUT", "/api/config", config);
    }
    expect(await app.backend.call("GET", "/api/config/ffmpeg-check")).toMatchObject({ ok: true });
  });
});
