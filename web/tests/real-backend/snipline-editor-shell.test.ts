// The clip editor's shell and timeline on the real backend: the toolbar line and its four docks
// with stored proportions and the row splitter, the export page opened by its address, the
// inspector following the selection, an empty project's timeline (rows, ruler and drop lanes),
// dragging, an occupied span, trimming, the block menu, split and delete, zoom with F, a slider's
// undo step, an odd canvas width, the playback clock and a saved preset applied with the warnings
// the backend returns; the saved bodies are what the backend stored. The project is stored through the backend's routes; its clips point at files this
// machine does not have, which the shell still lays out.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { sniplineProjectBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useRealApp, type Call } from "./real-app";

const app = useRealApp({ library: false });

async function openEditor(path = "/snipline", body: Record<string, unknown> = sniplineProjectBody(), storage?: Record<string, string>, viewport?: { width: number; height: number }): Promise<{ page: Page; id: number }> {
  const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Final cut", body });
  const page = await app.open(path, { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')`, storage, viewport });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return { page, id };
}

const block = (page: Page, id: string) => page.locator(`[data-oc-clip-id="${id}"]`);
const leftOf = (page: Page, id: string) => block(page, id).evaluate((el) => parseFloat((el as HTMLElement).style.left));

// Saves with Ctrl+S and returns the body the backend took (it stores what it accepts).
async function savedBody(page: Page): Promise<Record<string, any>> {
  app.journal.length = 0;
  await page.locator(".snipline-timeline-tools").click({ position: { x: 2, y: 2 } });
  await page.keyboard.press("Control+s");
  const patch = await app.waitFor((r: Call) => r.method === "PATCH" && /^\/api\/snipline\/projects\/\d+$/.test(r.path) && r.doneAt !== undefined);
  const stored = (await app.backend.call("GET", patch.path)).body;
  expect(stored).toEqual(patch.body.body);
  return stored;
}

describe("clip editor shell on the real backend", () => {
  it("shows the toolbar line and four docks, restores stored proportions and clamps the row splitter", async () => {
    const { page, id } = await openEditor("/snipline", sniplineProjectBody(), { "snipline:panelLayout": JSON.stringify({ tools: 30 }) });
    await expect.poll(() => page.getByTestId("snipline-project-meta").textContent()).toBe(`Snipline · 工程 #${id} · 1920×1080 · 60 FPS · 已保存`);
    for (const region of ["media-bin", "preview", "properties", "timeline"]) expect(await page.locator(`[data-snipline-region="${region}"]`).count()).toBe(1);
    const media = await page.locator('[data-snipline-region="media-bin"]').boundingBox();
    const row = await page.locator(".snipline-docks-row").boundingBox();
    expect(Math.round((media!.width / row!.width) * 100)).toBe(30);

    const splitter = page.getByRole("separator").and(page.locator('[aria-orientation="horizontal"]'));
    const bar = (await splitter.boundingBox())!;
    await page.mouse.move(bar.x + bar.width / 2, bar.y + bar.height / 2);
    await page.mouse.down();
    await page.mouse.move(bar.x + bar.width / 2, 0, { steps: 4 });
    await page.mouse.up();
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem("snipline:panelLayout"))) ?? "{}");
    expect(stored).toEqual({ mainContent: 28, timeline: 72, tools: 30, preview: 48, properties: 32 });
  });

  it("opens the export page with its settings shown and the inspector on the clip tab", async () => {
    const { page } = await openEditor("/snipline/export", sniplineProjectBody());
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    await dialog.waitFor();
    expect(await page.getByRole("tab", { name: "片段", exact: true }).getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  it("moves the inspector with the selection: an audio clip opens the audio tab, clearing keeps it", async () => {
    const { page } = await openEditor();
    await block(page, "c3").click();
    await expect.poll(() => page.getByRole("tab", { name: "音频" }).getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("Escape");
    await expect.poll(() => block(page, "c3").getAttribute("class")).not.toContain("--selected");
    expect(await page.getByRole("tab", { name: "音频" }).getAttribute("aria-selected")).toBe("true");
    await block(page, "o1").click();
    await expect.poll(() => page.getByRole("tab", { name: "文字" }).getAttribute("aria-selected")).toBe("true");
  });

  it("keeps the monitor's controls and the position fields whole in the smallest window", async () => {
    const { page } = await openEditor("/snipline", sniplineProjectBody(), undefined, { width: 1100, height: 700 });
    // every control of the monitor's row inside it, the time field showing its whole text, and a seek bar one can use
    const transport = await page.locator(".pm-transport").evaluate((row) => {
      const box = row.getBoundingClientRect();
      const time = row.querySelector<HTMLInputElement>(".pm-time")!;
      return {
        outside: Array.from(row.children).filter((c) => c.getBoundingClientRect().left < box.left - 0.5 || c.getBoundingClientRect().right > box.right + 0.5).map((c) => c.getAttribute("aria-label") ?? c.className),
        timeCut: time.scrollWidth > time.clientWidth,
        seekShorterThanTime: row.querySelector(".pm-seek")!.getBoundingClientRect().width < time.getBoundingClientRect().width,
      };
    });
    expect(transport).toEqual({ outside: [], timeCut: false, seekShorterThanTime: false });
    await block(page, "c2").click();
    await page.getByText("实际(px)").waitFor();
    // each label of the position and size fields on one line
    const lines = await page.locator(".snipline-transform .snipline-field-row > span").evaluateAll((labels) =>
      labels.map((label) => {
        const range = document.createRange();
        range.selectNodeContents(label);
        return [label.textContent, new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top))).size];
      }),
    );
    expect(lines).toEqual([["位置(px)", 1], ["实际(px)", 1]]);
  });
});

describe("clip editor timeline on the real backend", () => {
  it("draws an empty project with one text row, its media rows, a 30-second ruler and both drop lanes", async () => {
    const { page } = await openEditor("/snipline", sniplineProjectBody({ tracks: [{ id: "v1", type: "video", label: "V1", clips: [] }, { id: "a1", type: "audio", label: "A1", clips: [] }], overlays: [], markers: [] }));
    const headers = await page.locator(".snipline-track-label").allTextContents();
    expect(headers).toEqual(["文字轨1", "视频轨 · V1", "音频轨(A轨) · A1"]);
    const ticks = await page.locator(".snipline-ruler-tick").allTextContents();
    expect(ticks[0]).toBe("00:00");
    expect(ticks).toContain("00:30");
    expect(ticks).not.toContain("00:32");
    expect(await page.locator("[data-auto-track-drop]").evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.ocAutoTrackType))).toEqual(["overlay", "video"]);
  });
  it("treats a 4-pixel wiggle as a click, moves a clip by dragging and undoes the move in one step", async () => {
    const { page } = await openEditor();
    const box = (await block(page, "c2").boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 20, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 24, y);
    await page.mouse.up();
    await expect.poll(() => block(page, "c2").getAttribute("class")).toContain("snipline-timeline-clip--selected");
    expect(await leftOf(page, "c2")).toBe(9 * 44);

    await page.getByRole("button", { name: "吸附" }).click();
    await page.mouse.move(box.x + 20, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 60, y, { steps: 4 });
    await page.mouse.move(box.x + 108, y, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => leftOf(page, "c2")).toBe(11 * 44);
    const body = await savedBody(page);
    expect(body.tracks[0].clips.find((c: { id: string }) => c.id === "c2").timeline_start).toBeCloseTo(11, 3);
    await page.getByRole("button", { name: "撤销" }).click();
    await expect.poll(() => leftOf(page, "c2")).toBe(9 * 44);
  });
  it("refuses a drop onto an occupied span: the ghost is invalid and releasing changes nothing", async () => {
    const { page } = await openEditor();
    await page.getByRole("button", { name: "吸附" }).click();
    const c2 = (await block(page, "c2").boundingBox())!;
    const y = c2.y + c2.height / 2;
    await page.mouse.move(c2.x + 10, y);
    await page.mouse.down();
    await page.mouse.move(c2.x - 100, y, { steps: 5 });
    await page.mouse.move(c2.x - 9 * 44 + 40, y, { steps: 5 });
    await expect.poll(() => block(page, "c2").getAttribute("class")).toContain("snipline-timeline-clip--invalid");
    await page.mouse.up();
    await expect.poll(() => leftOf(page, "c2")).toBe(9 * 44);
  });
  it("trims a clip's left edge no further than 0.1 s before its end", async () => {
    const { page } = await openEditor();
    const handle = block(page, "c2").locator('[data-oc-trim="left"]');
    const h = (await handle.boundingBox())!;
    await page.mouse.move(h.x + 2, h.y + h.height / 2);
    await page.mouse.down();
    await page.mouse.move(h.x + 300, h.y + h.height / 2, { steps: 6 });
    await page.mouse.up();
    const body = await savedBody(page);
    const clip = body.tracks[0].clips.find((c: { id: string }) => c.id === "c2");
    expect(clip.timeline_start).toBeCloseTo(11.9, 3);
    expect(clip.trim_in).toBeCloseTo(2.9, 3);
  });
  it("opens the block menu with the reasons of disabled items; Escape closes it and clears the selection", async () => {
    const { page } = await openEditor();
    await block(page, "c1").click({ button: "right" });
    const menu = page.getByRole("menu", { name: "片段菜单" });
    await menu.waitFor();
    expect(await block(page, "c1").getAttribute("class")).toContain("--selected");
    const link = menu.getByRole("menuitem", { name: /链接音视频/ });
    expect(await link.isDisabled()).toBe(true);
    expect(await link.getAttribute("title")).toBe("选中一个视频片段和一个音频片段");
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await expect.poll(() => block(page, "c1").getAttribute("class")).not.toContain("--selected");
  });
  it("splits with S, deletes with Delete, but lets Delete edit the project name while it has focus", async () => {
    const { page } = await openEditor();
    await block(page, "c1").click();
    await page.keyboard.press("Delete");
    await block(page, "c1").waitFor({ state: "detached" });
    const name = page.getByRole("textbox", { name: "工程名称" });
    await name.click();
    await page.keyboard.press("End");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Delete");
    expect(await name.inputValue()).toBe("Final cu");
    expect(await block(page, "c2").count()).toBe(1);
    await block(page, "c2").click();
    await page.locator(".snipline-ruler").click({ position: { x: 10 * 44, y: 20 } });
    await block(page, "c2").click({ position: { x: 30, y: 10 } });
    await page.keyboard.press("s");
    await expect.poll(() => page.locator('[data-oc-track-id="v1"] [data-oc-clip-id]').count()).toBe(2);
  });
  it("brings the playhead into view with F after zooming in", async () => {
    const { page } = await openEditor();
    await page.locator(".snipline-timeline-tools").click({ position: { x: 2, y: 2 } });
    for (let i = 0; i < 12; i += 1) await page.keyboard.press("Control+=");
    await expect.poll(() => page.getByTestId("snipline-zoom-value").textContent()).toBe("800%");
    await page.keyboard.press("End");
    const scroller = page.locator("[data-oc-timeline-scroll]");
    const before = await scroller.evaluate((el) => el.scrollLeft);
    await page.keyboard.press("f");
    await expect.poll(() => scroller.evaluate((el) => el.scrollLeft)).toBeGreaterThan(before + 5000);
    const box = (await page.locator(".snipline-ruler .snipline-playhead-line").boundingBox())!;
    const view = (await scroller.boundingBox())!;
    expect(box.x).toBeGreaterThan(view.x);
    expect(box.x).toBeLessThan(view.x + view.width);
  });
});

describe("clip editor inspector and playback clock on the real backend", () => {
  const playheadLeft = (page: Page) => page.locator(".snipline-ruler .snipline-playhead-line").evaluate((el) => parseFloat((el as HTMLElement).style.left));

  it("makes one slider drag one undo step", async () => {
    const { page } = await openEditor();
    await block(page, "c2").click({ position: { x: 30, y: 10 } });
    const slider = page.getByRole("slider", { name: "透明度 %" });
    await slider.scrollIntoViewIfNeeded();
    const box = (await slider.boundingBox())!;
    await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2, { steps: 3 });
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2, { steps: 3 });
    await page.mouse.up();
    const value = page.getByRole("spinbutton", { name: "透明度 %数值" });
    await expect.poll(async () => Number(await value.inputValue())).toBeLessThan(60);
    await page.getByRole("button", { name: "撤销" }).click();
    await expect.poll(() => value.inputValue()).toBe("100");
    expect(await page.getByRole("button", { name: "撤销" }).isDisabled()).toBe(true);
  });
  it("warns about an odd canvas width while typing and stores it on leaving the field", async () => {
    const { page } = await openEditor();
    await page.getByRole("tab", { name: "画布" }).click();
    const width = page.getByRole("spinbutton", { name: "画布宽度" });
    await width.fill("1921");
    await expect.poll(() => page.locator('[data-snipline-region="properties"] [role=alert]').textContent()).toBe("导出宽度和高度必须为正偶数（当前 1921 × 1080）。请修改分辨率后再导出。");
    await width.press("Tab");
    await expect.poll(() => page.getByTestId("snipline-project-meta").textContent()).toContain("1921×1080");
  });
  it("moves the playhead through a gap between clips with the frame clock", async () => {
    const { page } = await openEditor();
    await page.locator(".snipline-ruler").click({ position: { x: 5 * 44, y: 20 } });
    await expect.poll(() => playheadLeft(page)).toBe(5 * 44);
    await page.getByRole("button", { name: "播放", exact: true }).click();
    await expect.poll(() => playheadLeft(page), { timeout: 5000 }).toBeGreaterThan(5.5 * 44);
    await page.keyboard.press("k");
    const stopped = await playheadLeft(page);
    expect(stopped).toBeLessThan(9 * 44);
  });
  it("starts again from 0 when play is pressed at the end of the timeline", async () => {
    const { page } = await openEditor();
    await page.locator(".snipline-timeline-tools").click({ position: { x: 2, y: 2 } });
    await page.keyboard.press("End");
    await expect.poll(() => playheadLeft(page)).toBe(30 * 44);
    await page.keyboard.press("Space");
    await expect.poll(() => playheadLeft(page)).toBeLessThan(2 * 44);
    await page.keyboard.press("Space");
  });
});

describe("clip editor presets on the real backend", () => {
  it("applies a saved packaging preset to the project and lists every warning the backend returns", async () => {
    const gone = { font: join(app.backend.root, "gone", "title.ttf"), music: join(app.backend.root, "gone", "bed.mp3") };
    const preset = await app.backend.call("POST", "/api/snipline/presets", {
      name: "Warm package",
      kind: "packaging_bundle",
      body: {
        color_grade: { brightness: 12, contrast: 8, saturation: -5, filter_preset: null },
        text_styles: [{ font_family: "Inter", font_file: gone.font, font_size: 64, fill_color: "#FFCC00" }],
        audio_mix: { master_volume: 0.8, bgm: { path: gone.music, volume: 0.5 } },
      },
    });
    const { page, id } = await openEditor();
    await page.getByRole("button", { name: "预设" }).click();
    const row = page.locator(".snipline-preset-row").filter({ hasText: "Warm package" });
    const answer = page.waitForResponse((r) => r.request().method() === "POST" && new URL(r.url()).pathname === `/api/snipline/presets/${preset.id}/apply`);
    await row.getByRole("button", { name: "应用" }).click();
    const applied = await app.waitFor((r: Call) => r.method === "POST" && r.path === `/api/snipline/presets/${preset.id}/apply`);
    expect(applied.body).toMatchObject({ project_id: id, scope: "project" });
    expect(applied.body.project_body.tracks).toHaveLength(2);
    const { warnings } = await (await answer).json();
    // what could not be applied: the font and the music files are gone
    expect(warnings.map((w: { kind: string; path: string }) => [w.kind, w.path])).toEqual([["text_styles", "font_file"], ["audio_mix", "bgm"]]);
    const listed = page.locator(".snipline-warnings li");
    await expect.poll(() => listed.allTextContents()).toEqual(warnings.map((w: { message: string }) => w.message));
    expect(warnings[0].message).toContain(gone.font);
    expect(warnings[1].message).toContain(gone.music);

    await page.getByRole("dialog", { name: "风格预设" }).getByRole("button", { name: "关闭" }).click();
    const body = await savedBody(page);
    for (const clip of body.tracks[0].clips) expect(clip.color).toMatchObject({ brightness: 12, contrast: 8, saturation: -5 });
    expect(body.overlays[0].text).toMatchObject({ content: "CLUTCH", font_family: "Inter", font_file: null, font_size: 64, fill_color: "#ffcc00" });
    expect(body.audio.master_volume).toBe(0.8);
    expect(body.audio.bgm ?? null).toBeNull();
  });
});
