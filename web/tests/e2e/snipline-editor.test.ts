import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { sniplineAsset, sniplineProjectBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

type Req = { method: string; path: string; body: Record<string, any>; query: Record<string, string> };

const projectBody = (over: Record<string, unknown> = {}) => sniplineProjectBody(over) as Record<string, any>;

async function openEditor(
  path = "/snipline",
  body: Record<string, unknown> = projectBody(),
  options: { storage?: Record<string, string>; locale?: string; extraAssets?: Record<string, unknown>[]; videoAsset?: Record<string, unknown> } = {},
): Promise<Page> {
  app.backend.state.sniplineProjects = { 12: { id: 12, name: "Final cut", body, updated_at: "2026-12-01T09:00:00" } };
  app.backend.state.sniplineAssets = [
    sniplineAsset(901, options.videoAsset),
    sniplineAsset(902, { name: "theme.mp3", kind: "audio", file_path: "D:\\Music\\theme.mp3", width: null, height: null, fps: null }),
    ...(options.extraAssets ?? []),
  ];
  const page = await app.open(path, { initScript: "sessionStorage.setItem('snipline:projectId', '12')", storage: options.storage, locale: options.locale });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return page;
}

const block = (page: Page, id: string) => page.locator(`[data-oc-clip-id="${id}"]`);
const leftOf = (page: Page, id: string) => block(page, id).evaluate((el) => parseFloat((el as HTMLElement).style.left));

// Saves with Ctrl+S and returns the body the backend received.
async function savedBody(page: Page): Promise<Record<string, any>> {
  app.backend.journal.length = 0;
  await page.locator(".snipline-timeline-tools").click({ position: { x: 2, y: 2 } });
  await page.keyboard.press("Control+s");
  const patch = (await app.backend.waitFor((r: Req) => r.method === "PATCH" && r.path === "/api/snipline/projects/12")) as Req;
  return patch.body.body;
}

describe("clip editor shell", () => {
  it("shows the toolbar line and four docks, restores stored proportions and clamps the row splitter", async () => {
    const page = await openEditor("/snipline", projectBody(), { storage: { "snipline:panelLayout": JSON.stringify({ tools: 30 }) } });
    await expect.poll(() => page.getByTestId("snipline-project-meta").textContent()).toBe("Snipline · 工程 #12 · 1920×1080 · 60 FPS · 已保存");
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
    const page = await openEditor("/snipline/export");
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    await dialog.waitFor();
    expect(await page.getByRole("tab", { name: "片段", exact: true }).getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  it("moves the inspector with the selection: an audio clip opens the audio tab, clearing keeps it", async () => {
    const page = await openEditor();
    await block(page, "c3").click();
    await expect.poll(() => page.getByRole("tab", { name: "音频" }).getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("Escape");
    await expect.poll(() => block(page, "c3").getAttribute("class")).not.toContain("--selected");
    expect(await page.getByRole("tab", { name: "音频" }).getAttribute("aria-selected")).toBe("true");
    await block(page, "o1").click();
    await expect.poll(() => page.getByRole("tab", { name: "文字" }).getAttribute("aria-selected")).toBe("true");
  });
});

describe("clip editor timeline", () => {
  it("draws an empty project with one text row, its media rows, a 30-second ruler and both drop lanes", async () => {
    const page = await openEditor("/snipline", projectBody({ tracks: [{ id: "v1", type: "video", label: "V1", clips: [] }, { id: "a1", type: "audio", label: "A1", clips: [] }], overlays: [], markers: [] }));
    const headers = await page.locator(".snipline-track-label").allTextContents();
    expect(headers).toEqual(["文字轨1", "视频轨 · V1", "音频轨(A轨) · A1"]);
    const ticks = await page.locator(".snipline-ruler-tick").allTextContents();
    expect(ticks[0]).toBe("00:00");
    expect(ticks).toContain("00:30");
    expect(ticks).not.toContain("00:32");
    expect(await page.locator("[data-auto-track-drop]").evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.ocAutoTrackType))).toEqual(["overlay", "video"]);
  });

  it("treats a 4-pixel wiggle as a click, moves a clip by dragging and undoes the move in one step", async () => {
    const page = await openEditor();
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
    const page = await openEditor();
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
    const page = await openEditor();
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
    const page = await openEditor();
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
    const page = await openEditor();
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
    const page = await openEditor();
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

  it("asks the backend for waveform tiles of audio clips with the tile's bars and source span", async () => {
    await openEditor();
    const req = (await app.backend.waitFor((r: Req) => r.method === "GET" && r.path === "/api/snipline/assets/902/waveform")) as Req;
    expect(Number(req.query.buckets)).toBe(Math.min(512, Math.max(16, Math.ceil((3 * 44) / 3))));
    expect(Number(req.query.start_sec)).toBeGreaterThanOrEqual(0);
    expect(Number(req.query.end_sec)).toBeGreaterThan(2.9);
  });
});

describe("clip editor media bin", () => {
  it("lists a registered recording once and adds a dragged recording to the video row as a project asset", async () => {
    const registered = sniplineAsset(903, { origin_type: "quorvis_recording", origin_ref: 2, origin_metadata: { id: 2, category: "fail", map_name: "de_nuke", player_name: "Kite", round: 2 } });
    const page = await openEditor("/snipline", projectBody(), { extraAssets: [registered] });
    const cards = page.getByTestId("snipline-recording-card");
    await expect.poll(() => cards.count()).toBe(4);
    const titles = await cards.locator(".snipline-media-title").allTextContents();
    expect(titles.filter((t) => t.includes("nuke"))).toHaveLength(1);

    const lane = page.locator('[data-oc-lane][data-oc-track-id="v1"]');
    await cards.filter({ hasText: "inferno" }).dragTo(lane, { targetPosition: { x: 14 * 44, y: 20 } });
    const link = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/assets/link-recording")) as Req;
    expect(link.body).toMatchObject({ project_id: 12 });
    await expect.poll(() => page.locator('[data-oc-track-id="v1"] [data-oc-clip-id]').count()).toBe(3);
  });

  it("links paths dropped from the desktop: drive and network addresses, once each, comments and web addresses ignored", async () => {
    const page = await openEditor();
    await page.getByRole("tab", { name: "本地上传" }).click();
    await page.getByTestId("snipline-media-drop").evaluate((zone) => {
      const data = new DataTransfer();
      data.setData("text/uri-list", "# dragged\nfile:///C:/Clips/my%20clip.mp4\nfile:///C:/Clips/my%20clip.mp4\nhttps://example.com/a.mp4\nfile://nas/share/b.mp4");
      zone.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    const link = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/assets/link")) as Req;
    expect(link.body).toEqual({ paths: ["C:\\Clips\\my clip.mp4", "\\\\nas\\share\\b.mp4"], project_id: 12 });
    await expect.poll(() => page.getByTestId("snipline-asset-card").count()).toBe(4);
  });

  it("keeps assets in use from being deleted and deletes an unused one after confirming", async () => {
    const page = await openEditor("/snipline", projectBody(), { extraAssets: [sniplineAsset(904, { name: "spare.webm" })] });
    page.on("dialog", (d) => void d.accept());
    await page.getByRole("tab", { name: "本地上传" }).click();
    const used = page.getByTestId("snipline-asset-card").filter({ hasText: "clip_901.webm" });
    expect(await used.getByRole("button", { name: "删除素材" }).isDisabled()).toBe(true);
    await page.getByTestId("snipline-asset-card").filter({ hasText: "spare.webm" }).getByRole("button", { name: "删除素材" }).click();
    await app.backend.waitFor((r: Req) => r.method === "DELETE" && r.path === "/api/snipline/assets/904");
    await expect.poll(() => page.getByTestId("snipline-asset-card").filter({ hasText: "spare.webm" }).count()).toBe(0);
  });

  it("refuses to relink a missing font with a video file and deletes the freshly linked asset", async () => {
    app.backend.state.sniplineUnavailable = [{ kind: "font", path: "C:\\Fonts\\gone.ttf", name: "gone.ttf" }];
    app.backend.override("POST", "/api/file-picker", { body: { path: "D:\\Media\\other.webm" } });
    const page = await openEditor();
    const panel = page.getByTestId("snipline-unavailable");
    await expect.poll(() => panel.textContent()).toContain("1 个素材不可用");
    await panel.getByRole("button", { name: "重新定位" }).click();
    await expect.poll(() => page.getByTestId("snipline-media-message").textContent()).toBe("所选文件类型与原素材不符。");
    const linked = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/assets/link")) as Req;
    expect(linked.body.paths).toEqual(["D:\\Media\\other.webm"]);
    await app.backend.waitFor((r: Req) => r.method === "DELETE" && /^\/api\/snipline\/assets\/\d+$/.test(r.path));
  });
});

describe("clip editor preview and export", () => {
  it("plays the main clip's stream in the monitor and moves the playhead", async () => {
    const page = await openEditor();
    const video = page.locator('[data-snipline-region="preview"] video').first();
    await expect.poll(() => video.evaluate((v) => (v as HTMLVideoElement).readyState)).toBeGreaterThanOrEqual(2);
    expect(await video.evaluate((v) => (v as HTMLVideoElement).muted)).toBe(true);
    await page.getByRole("button", { name: "播放", exact: true }).click();
    await expect.poll(() => video.evaluate((v) => (v as HTMLVideoElement).currentTime), { timeout: 8000 }).toBeGreaterThan(0.3);
    const playhead = () => page.locator(".snipline-ruler .snipline-playhead-line").evaluate((el) => parseFloat((el as HTMLElement).style.left));
    await expect.poll(playhead, { timeout: 8000 }).toBeGreaterThan(10);
  });

  it("shows a segmented preview's failure with a retry that asks again and then plays the segment", async () => {
    app.backend.override("POST", /\/api\/snipline\/assets\/901\/preview\/request$/, { body: { status: "failed", error: "代理生成失败" }, times: 1 });
    const proxied = { preview_proxy_required: true, preview_proxy_mode: "segmented", preview_segment_step_sec: 4 };
    const body = projectBody();
    body.tracks[0].clips[1].meta = { ...body.tracks[0].clips[1].meta, ...proxied };
    const page = await openEditor("/snipline", body, { videoAsset: proxied });
    await page.locator(".snipline-ruler").click({ position: { x: 10 * 44, y: 20 } });
    const monitor = page.locator('[data-snipline-region="preview"]');
    await expect.poll(() => monitor.textContent(), { timeout: 8000 }).toContain("代理生成失败");
    await monitor.getByRole("button", { name: "重试" }).click();
    const retried = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path.endsWith("/preview/request") && r.body.retry === true)) as Req;
    // source second 1 lies in the first 4-second segment, which is asked for by its start
    expect(retried.body.time_sec).toBe(0);
    await expect.poll(() => monitor.locator("video").evaluateAll((vs) => vs.map((v) => (v as HTMLVideoElement).src).join(" ")), { timeout: 8000 }).toContain("/api/snipline/assets/901/segments/0.webm");
    expect(await monitor.textContent()).not.toContain("代理生成失败");
  });

  it("checks the size before exporting, starts the export with the hinted folder and shows its progress", async () => {
    const page = await openEditor("/snipline/export");
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    const start = dialog.getByRole("button", { name: "使用 FFmpeg 导出" });
    const width = dialog.getByRole("spinbutton", { name: "宽" });
    await width.fill("1921");
    await expect.poll(() => dialog.getByRole("alert").textContent()).toBe("导出宽度和高度必须为正偶数（当前 1921 × 1080）。请修改分辨率后再导出。");
    expect(await start.isDisabled()).toBe(true);
    await width.fill("1922");
    await expect.poll(() => start.isDisabled()).toBe(false);
    // the first clip on V1 is a recording: its output file's folder is the hint
    expect(await dialog.getByText("留空将使用：D:/Recordings/exports/snipline").count()).toBe(1);
    await start.click();
    const req = (await app.backend.waitFor((r: Req) => r.method === "POST" && r.path === "/api/snipline/export/start")) as Req;
    expect(req.body.output_path).toBe("D:/Recordings/exports/snipline/Final cut.mp4");
    expect(req.body.body.output.width).toBe(1922);
    await expect.poll(() => page.getByRole("dialog").last().textContent(), { timeout: 8000 }).toContain("Final cut.mp4");
  });
});

describe("clip editor inspector and playback clock", () => {
  const playheadLeft = (page: Page) => page.locator(".snipline-ruler .snipline-playhead-line").evaluate((el) => parseFloat((el as HTMLElement).style.left));

  it("makes one slider drag one undo step", async () => {
    const page = await openEditor();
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

  it("asks for an asset's metadata once however often it is selected", async () => {
    const page = await openEditor();
    for (const id of ["c2", "c1", "c2"]) await block(page, id).click({ position: { x: 30, y: 10 } });
    await app.backend.waitFor((r: Req) => r.path === "/api/snipline/assets/901/metadata");
    await page.waitForTimeout(300);
    expect(app.backend.requests("GET", "/api/snipline/assets/901/metadata")).toHaveLength(1);
  });

  it("warns about an odd canvas width while typing and stores it on leaving the field", async () => {
    const page = await openEditor();
    await page.getByRole("tab", { name: "画布" }).click();
    const width = page.getByRole("spinbutton", { name: "画布宽度" });
    await width.fill("1921");
    await expect.poll(() => page.locator('[data-snipline-region="properties"] [role=alert]').textContent()).toBe("导出宽度和高度必须为正偶数（当前 1921 × 1080）。请修改分辨率后再导出。");
    await width.press("Tab");
    await expect.poll(() => page.getByTestId("snipline-project-meta").textContent()).toContain("1921×1080");
  });

  it("moves the playhead through a gap between clips with the frame clock", async () => {
    const page = await openEditor();
    await page.locator(".snipline-ruler").click({ position: { x: 5 * 44, y: 20 } });
    await expect.poll(() => playheadLeft(page)).toBe(5 * 44);
    await page.getByRole("button", { name: "播放", exact: true }).click();
    await expect.poll(() => playheadLeft(page), { timeout: 5000 }).toBeGreaterThan(5.5 * 44);
    await page.keyboard.press("k");
    const stopped = await playheadLeft(page);
    expect(stopped).toBeLessThan(9 * 44);
  });

  it("starts again from 0 when play is pressed at the end of the timeline", async () => {
    const page = await openEditor();
    await page.locator(".snipline-timeline-tools").click({ position: { x: 2, y: 2 } });
    await page.keyboard.press("End");
    await expect.poll(() => playheadLeft(page)).toBe(30 * 44);
    await page.keyboard.press("Space");
    await expect.poll(() => playheadLeft(page)).toBeLessThan(2 * 44);
    await page.keyboard.press("Space");
  });
});

