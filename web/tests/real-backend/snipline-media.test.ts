// The clip editor's media on the real backend, with tiny files made by FFmpeg and linked through
// the backend: an asset in use cannot be deleted and an unused one is deleted after confirming,
// a missing font relinked with a video file (the asset the link made is deleted again, one the
// project had is kept), an asset's metadata is asked for once however often it is selected,
// audio clips ask for waveform tiles of their span, a preview segment that failed before plays
// after a retry, the proxy cache shows what the backend made, the monitor plays the main clip's
// stream and moves the playhead, and the export page checks the size, exports into the folder it
// hints and shows the job's progress until the written file.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sniplineProjectBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useRealApp, type Call } from "./real-app";

// The desktop's file chooser, a window this run cannot click: a stand-in program with its
// command line that answers the file written to `choice`, or a closed dialog without one.
const chooser = mkdtempSync(join(tmpdir(), "vantora-chooser-"));
const choice = join(chooser, "choice");
writeFileSync(join(chooser, "pick"), `#!/bin/sh\n[ -f '${choice}' ] || exit 1\ncat '${choice}'\n`, { mode: 0o755 });
const app = useRealApp({ library: false, env: { VANTORA_PICKER: join(chooser, "pick"), DISPLAY: process.env.DISPLAY || ":0" } });
afterAll(() => rmSync(chooser, { recursive: true, force: true }));
const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y", ...args]);

type Asset = { id: number; name: string; file_path: string; asset_uid: string; preview_proxy_version: string; preview_proxy_mode: string };
let media: string;
const LONG_SECONDS = 8;

beforeAll(() => {
  media = join(app.backend.root, "editor-media");
  mkdirSync(media, { recursive: true });
  ffmpeg("-f", "lavfi", "-i", "color=c=red:s=160x90:r=30:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", join(media, "clip.mp4"));
  ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=160x90:r=30:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", join(media, "spare.mp4"));
  ffmpeg("-f", "lavfi", "-i", "color=c=green:s=160x90:r=30:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", join(media, "unlinked.mp4"));
  ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=3", "-c:a", "aac", join(media, "theme.m4a"));
  // A codec the page cannot play: the monitor shows segments the backend makes from it.
  ffmpeg("-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=6", "-c:v", "mpeg4", join(media, "legacy.mp4"));
  // Moving noise, so the export's encoder has a few seconds of real work and reports progress
  // more than once.
  ffmpeg("-f", "lavfi", "-i", `testsrc2=s=160x90:r=30:d=${LONG_SECONDS}`, "-c:v", "libx264", "-pix_fmt", "yuv420p", join(media, "long.mp4"));
});

// A project whose V1 holds one linked video (the 3-second one at 9 s unless told otherwise) and
// A1 the linked song at 4 s, with the other videos linked to it and unused; `edit` changes that
// body before it is stored, `prepare` runs once the files are linked, before the page opens.
interface EditorOptions {
  path?: string;
  video?: string;
  start?: number;
  length?: number;
  prepare?: (assets: Record<string, Asset>) => Promise<void>;
  edit?: (body: Record<string, any>) => void;
  viewport?: { width: number; height: number };
}
async function openEditor({ path = "/snipline", video = "clip.mp4", start = 9, length = 3, prepare, edit, viewport }: EditorOptions = {}): Promise<{ page: Page; assets: Record<string, Asset>; id: number }> {
  const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Media cut", body: sniplineProjectBody({ tracks: [] }) });
  const linked = await app.backend.call("POST", "/api/snipline/assets/link", { paths: ["clip.mp4", "spare.mp4", "long.mp4", "legacy.mp4", "theme.m4a"].map((n) => join(media, n)), project_id: id });
  expect(linked.failed).toEqual([]);
  const assets: Record<string, Asset> = Object.fromEntries(linked.items.map((a: Asset) => [a.name, a]));
  const clip = (clipId: string, asset: Asset, kind: string, at: number, seconds: number) => ({
    id: clipId, source_type: "file", source_id: null, file_path: asset.file_path, timeline_start: at, trim_in: 0, trim_out: seconds,
    meta: { asset_id: asset.id, name: asset.name, kind, duration_sec: seconds },
  });
  const body = sniplineProjectBody({
    tracks: [
      { id: "v1", type: "video", label: "V1", clips: [clip("c2", assets[video], "video", start, length)] },
      { id: "a1", type: "audio", label: "A1", clips: [clip("c3", assets["theme.m4a"], "audio", 4, 3)] },
    ],
  }) as Record<string, any>;
  edit?.(body);
  await app.backend.call("PATCH", `/api/snipline/projects/${id}`, { body });
  await prepare?.(assets);
  const page = await app.open(path, { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')`, viewport });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return { page, assets, id };
}

const block = (page: Page, id: string) => page.locator(`[data-oc-clip-id="${id}"]`);

describe("clip editor media on the real backend", () => {
  it("keeps assets in use from being deleted and deletes an unused one after confirming", async () => {
    const { page, assets } = await openEditor();
    page.on("dialog", (d) => void d.accept());
    await page.getByRole("tab", { name: "本地上传" }).click();
    const used = page.getByTestId("snipline-asset-card").filter({ hasText: "clip.mp4" });
    expect(await used.getByRole("button", { name: "删除素材" }).isDisabled()).toBe(true);
    const spare = assets["spare.mp4"].id;
    await page.getByTestId("snipline-asset-card").filter({ hasText: "spare.mp4" }).getByRole("button", { name: "删除素材" }).click();
    await app.waitFor((r: Call) => r.method === "DELETE" && r.path === `/api/snipline/assets/${spare}` && r.doneAt !== undefined);
    await expect.poll(() => page.getByTestId("snipline-asset-card").filter({ hasText: "spare.mp4" }).count()).toBe(0);
    const { items } = await app.backend.call("GET", "/api/snipline/assets?limit=200");
    expect(items.map((a: Asset) => a.id)).not.toContain(spare);
    expect(items.map((a: Asset) => a.id)).toContain(assets["clip.mp4"].id);
  });

  it.each([
    { picked: "unlinked.mp4", linkedBefore: false },
    { picked: "clip.mp4", linkedBefore: true },
  ])("refuses to relink a missing font with a video file ($picked) and deletes its asset only when the link made it", async ({ picked, linkedBefore }) => {
    writeFileSync(choice, join(media, picked));
    const font = join(app.backend.root, "gone", "title.ttf");
    const { page, id } = await openEditor({ edit: (body) => void (body.overlays[0].text.font_file = font) });
    const panel = page.getByTestId("snipline-unavailable");
    await expect.poll(() => panel.textContent()).toContain("1 个素材不可用");
    await panel.getByRole("button", { name: "重新定位" }).click();
    await expect.poll(() => page.getByTestId("snipline-media-message").textContent()).toBe("所选文件类型与原素材不符。");
    const link = await app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/snipline/assets/link");
    expect(link.body).toEqual({ paths: [join(media, picked)], project_id: id });
    // the message follows the answer of any delete
    expect(app.requests("DELETE", /^\/api\/snipline\/assets\/\d+$/)).toHaveLength(linkedBefore ? 0 : 1);
    const { items } = await app.backend.call("GET", `/api/snipline/assets?project_id=${id}`);
    expect(items.some((a: Asset) => a.file_path === join(media, picked))).toBe(linkedBefore);
  });

  it("links the intact files of a choice and names each damaged one with the backend's reason", async () => {
    // an MP4 cut before its index, which its player needs
    const whole = readFileSync(join(media, "long.mp4"));
    const damaged = join(media, "damaged.mp4");
    writeFileSync(damaged, whole.subarray(0, whole.length >> 1));
    const reason = await app.backend.call("POST", "/api/snipline/assets/link", { paths: [damaged] }).then(
      () => "",
      (e: Error) => JSON.parse(e.message.slice(e.message.indexOf("{"))).detail as string,
    );
    expect(reason).not.toBe("");
    const { page, id } = await openEditor();
    await page.getByRole("tab", { name: "本地上传" }).click();
    // the reason quotes FFmpeg's log line, which names a memory address of its run
    const withoutAddresses = (text: string | null) => String(text).replace(/0x[0-9a-f]+/g, "0x");
    const message = { textContent: async () => withoutAddresses(await page.getByTestId("snipline-media-message").textContent()) };
    const expected = withoutAddresses(`damaged.mp4：${reason}`);

    writeFileSync(choice, [join(media, "unlinked.mp4"), damaged].join("\n"));
    await page.getByTestId("snipline-media-drop").click();
    await expect.poll(() => message.textContent()).toBe(expected);
    await expect.poll(() => page.getByTestId("snipline-asset-card").filter({ hasText: "unlinked.mp4" }).count()).toBe(1);

    // a choice of the damaged file alone is refused as a whole, still with its reason
    writeFileSync(choice, damaged);
    await page.getByTestId("snipline-media-drop").click();
    await expect.poll(() => app.requests("POST", "/api/snipline/assets/link").filter((r) => r.doneAt !== undefined).length).toBe(2);
    await expect.poll(() => message.textContent()).toBe(expected);
    const { items } = await app.backend.call("GET", `/api/snipline/assets?project_id=${id}`);
    expect(items.map((a: Asset) => a.name)).not.toContain("damaged.mp4");
  });

  it("brings a refusal into view below the bin's cards in the smallest window", async () => {
    const whole = readFileSync(join(media, "long.mp4"));
    const cut = join(media, "cut-short.mp4");
    writeFileSync(cut, whole.subarray(0, whole.length >> 1));
    const { page } = await openEditor({ viewport: { width: 1100, height: 700 } });
    await page.getByRole("tab", { name: "本地上传" }).click();
    writeFileSync(choice, cut);
    await page.getByTestId("snipline-media-drop").click();
    const message = page.getByTestId("snipline-media-message");
    await expect.poll(() => message.textContent()).toContain("cut-short.mp4");
    const bin = (await page.locator('[data-snipline-region="media-bin"]').boundingBox())!;
    await expect.poll(async () => {
      const box = (await message.boundingBox())!;
      return box.y >= bin.y && box.y + Math.min(box.height, 40) <= bin.y + bin.height;
    }).toBe(true);
  });

  it("opens on the project's files when there are no recordings, and a file that came back is usable after checking again", async () => {
    const gone = join(media, "clip.mp4.away");
    const { page } = await openEditor({ prepare: async () => renameSync(join(media, "clip.mp4"), gone) });
    try {
      await expect.poll(() => page.getByRole("tab", { name: "本地上传" }).getAttribute("aria-selected")).toBe("true");
      const card = page.getByTestId("snipline-asset-card").filter({ hasText: "clip.mp4" });
      await expect.poll(() => card.textContent()).toContain("源文件缺失");
      const panel = page.getByTestId("snipline-unavailable");
      await expect.poll(() => panel.textContent()).toContain("1 个素材不可用");
      renameSync(gone, join(media, "clip.mp4"));
      await panel.getByRole("button", { name: "重新检查" }).click();
      await expect.poll(() => panel.count()).toBe(0);
      await expect.poll(() => card.textContent()).not.toContain("源文件缺失");
      expect(await card.getByRole("button", { name: "添加到时间轴" }).count()).toBe(1);
    } finally {
      if (existsSync(gone)) renameSync(gone, join(media, "clip.mp4"));
    }
  });

  it("asks for an asset's metadata once however often it is selected", async () => {
    const { page, assets } = await openEditor();
    const path = `/api/snipline/assets/${assets["clip.mp4"].id}/metadata`;
    for (const id of ["c2", "c3", "c2"]) await block(page, id).click({ position: { x: 30, y: 10 } });
    await app.waitFor((r: Call) => r.path === path);
    await page.waitForTimeout(300);
    expect(app.requests("GET", path)).toHaveLength(1);
  });

  it("asks the backend for waveform tiles of audio clips with the tile's bars and source span", async () => {
    const { assets } = await openEditor();
    const path = `/api/snipline/assets/${assets["theme.m4a"].id}/waveform`;
    const req = await app.waitFor((r: Call) => r.method === "GET" && r.path === path);
    expect(Number(req.query.buckets)).toBe(Math.min(512, Math.max(16, Math.ceil((3 * 44) / 3))));
    expect(Number(req.query.start_sec)).toBeGreaterThanOrEqual(0);
    expect(Number(req.query.end_sec)).toBeGreaterThan(2.9);
  });
});

describe("clip editor monitor and export on the real backend", () => {
  it("shows a preview segment that failed before with a retry that asks again and then plays the segment made for it", async () => {
    const failure = "分段预览生成失败：磁盘已满";
    const { page, assets } = await openEditor({
      video: "legacy.mp4",
      length: 6,
      // what a failed run of the segment's FFmpeg left in the proxy cache
      prepare: async ({ "legacy.mp4": legacy }) => {
        const { path } = await app.backend.call("GET", "/api/snipline/proxy-cache");
        mkdirSync(join(path, legacy.asset_uid, legacy.preview_proxy_version), { recursive: true });
        writeFileSync(join(path, legacy.asset_uid, legacy.preview_proxy_version, "0.failed"), failure);
      },
    });
    const legacy = assets["legacy.mp4"];
    expect(legacy.preview_proxy_mode).toBe("segmented");
    await page.locator(".snipline-ruler").click({ position: { x: 10 * 44, y: 20 } });
    const monitor = page.locator('[data-snipline-region="preview"]');
    await expect.poll(() => monitor.textContent(), { timeout: 8000 }).toContain(failure);
    await monitor.getByRole("button", { name: "重试" }).click();
    const request = `/api/snipline/assets/${legacy.id}/preview/request`;
    const retried = await app.waitFor((r: Call) => r.method === "POST" && r.path === request && r.body.retry === true);
    // source second 1 lies in the first segment, which is asked for by its start
    expect(retried.body.time_sec).toBe(0);
    const segment = `/api/snipline/assets/${legacy.id}/preview/segments/${legacy.preview_proxy_version}/0`;
    await expect.poll(() => monitor.locator("video").evaluateAll((vs) => vs.map((v) => new URL((v as HTMLVideoElement).src, location.href).pathname)), { timeout: 15_000 }).toContain(segment);
    const shown = monitor.locator(`video[src$="${segment}"]`).first();
    await expect.poll(() => shown.evaluate((v) => (v as HTMLVideoElement).readyState), { timeout: 15_000 }).toBeGreaterThanOrEqual(2);
    expect(await monitor.textContent()).not.toContain(failure);
  });


  it("shows the proxy cache the backend made in readable sizes, keeps the cleanup off without orphan files and lists the stored version", async () => {
    const { page, assets, id } = await openEditor();
    // both segments of the unplayable video, made now unless an earlier test made them
    const legacy = assets["legacy.mp4"];
    for (const time_sec of [0, 4]) {
      const made = await app.backend.call("POST", `/api/snipline/assets/${legacy.id}/preview/request`, { time_sec, look_ahead_sec: 0, priority: "interactive" });
      expect(made.status).toBe("ready");
    }
    const cache = await app.backend.call("GET", "/api/snipline/proxy-cache");
    expect(cache).toMatchObject({ proxy_files: 2, orphan_files: 0, orphan_bytes: 0 });
    expect(cache.proxy_bytes).toBeGreaterThanOrEqual(1024);
    expect(cache.proxy_bytes).toBeLessThan(1024 ** 2);

    await page.getByRole("button", { name: "存储与版本管理" }).click();
    const dialog = page.getByRole("dialog", { name: "Snipline 工程管理" });
    const figure = (name: string) => dialog.locator(".snipline-figures > div").filter({ has: page.getByText(name, { exact: true }) }).locator("dd");
    await expect.poll(() => figure("当前代理空间").textContent()).toBe(`${(cache.proxy_bytes / 1024).toFixed(1)} KiB`);
    expect(await figure("当前分段").textContent()).toBe("2");
    expect(await figure("可清理").textContent()).toBe("0 B");
    expect(await figure("需代理素材").textContent()).toBe(String(cache.proxy_required_assets));
    expect(await dialog.getByRole("button", { name: "清理无用代理" }).isDisabled()).toBe(true);
    // storing the clips over the new project's empty body kept that body as a version
    const { items: versions } = await app.backend.call("GET", `/api/snipline/projects/${id}/snapshots`);
    expect(versions).toHaveLength(1);
    await expect.poll(() => dialog.locator(".snipline-snapshot-row").count()).toBe(1);
  });

  it("plays the main clip's stream in the monitor and moves the playhead", async () => {
    const { page, assets } = await openEditor({ start: 0 });
    const video = page.locator('[data-snipline-region="preview"] video').first();
    await expect.poll(() => video.evaluate((v) => (v as HTMLVideoElement).readyState)).toBeGreaterThanOrEqual(2);
    expect(await video.evaluate((v) => new URL((v as HTMLVideoElement).src).pathname)).toBe(`/api/snipline/assets/${assets["clip.mp4"].id}/stream`);
    expect(await video.evaluate((v) => (v as HTMLVideoElement).muted)).toBe(true);
    await page.getByRole("button", { name: "播放", exact: true }).click();
    await expect.poll(() => video.evaluate((v) => (v as HTMLVideoElement).currentTime), { timeout: 8000 }).toBeGreaterThan(0.3);
    const playhead = () => page.locator(".snipline-ruler .snipline-playhead-line").evaluate((el) => parseFloat((el as HTMLElement).style.left));
    await expect.poll(playhead, { timeout: 8000 }).toBeGreaterThan(10);
  });

  it("checks the size before exporting, exports into the hinted folder and shows the job's progress until the file is written", async () => {
    const { page, id } = await openEditor({ path: "/snipline/export", video: "long.mp4", start: 0, length: LONG_SECONDS });
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    const start = dialog.getByRole("button", { name: "使用 FFmpeg 导出" });
    const width = dialog.getByRole("spinbutton", { name: "宽" });
    await width.fill("1921");
    await expect.poll(() => dialog.getByRole("alert").textContent()).toBe("导出宽度和高度必须为正偶数（当前 1921 × 1080）。请修改分辨率后再导出。");
    expect(await start.isDisabled()).toBe(true);
    await width.fill("1922");
    await expect.poll(() => start.isDisabled()).toBe(false);
    // the first clip on V1 is a linked file: an exports folder beside it is the hint
    const folder = `${media}/exports/snipline`;
    expect(await dialog.getByText(`留空将使用：${folder}`).count()).toBe(1);

    // Every state the progress dialog shows, in the order it shows them.
    await page.evaluate(() => {
      const states: { stage: string; percent: number; done: boolean }[] = [];
      (window as unknown as { exportStates: typeof states }).exportStates = states;
      new MutationObserver(() => {
        const group = document.querySelector('[aria-label="导出进度"]');
        if (!group) return;
        const state = {
          stage: group.querySelector('[data-testid="export-stage"]')?.textContent ?? "",
          percent: parseInt(group.querySelector('[data-testid="export-percent"]')?.textContent ?? "100", 10),
          done: group.querySelector(".export-progress-done") !== null,
        };
        const last = states[states.length - 1];
        if (!last || last.stage !== state.stage || last.percent !== state.percent || last.done !== state.done) states.push(state);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await start.click();
    const req = await app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/snipline/export/start");
    expect(req.body.output_path).toBe(`${folder}/Media cut.mp4`);
    expect(req.body.body.output.width).toBe(1922);
    const progress = page.getByRole("dialog").filter({ hasText: "FFmpeg 真实合成" });
    await progress.getByText("导出完成").waitFor({ timeout: 90_000 });
    expect(await progress.textContent()).toContain(`${folder}/Media cut.mp4`);

    const { items } = await app.backend.call("GET", `/api/snipline/exports?project_id=${id}`);
    expect(items).toHaveLength(1);
    expect(items[0]).toMatchObject({ status: "done", output_path: `${folder}/Media cut.mp4` });
    const states: { stage: string; percent: number; done: boolean }[] = await page.evaluate(() => (window as unknown as { exportStates: never }).exportStates);
    const running = states.filter((s) => !s.done);
    // the editor's own state until the backend answers, then the backend's job as it runs
    expect(running[0]).toEqual({ stage: "排队中 · 任务 #-", percent: 0, done: false });
    const job = running.slice(1);
    expect(job.length).toBeGreaterThan(0);
    for (const state of job) expect(state.stage).toMatch(new RegExp(` · 任务 #${items[0].export_id}$`));
    expect(job.some((s) => s.stage.startsWith("拼接主轨") && s.percent > 0 && s.percent < 100)).toBe(true);
    const percents = running.map((s) => s.percent);
    expect(percents).toEqual([...percents].sort((a, b) => a - b));
    expect(states[states.length - 1].done).toBe(true);

    const written = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_streams", `${folder}/Media cut.mp4`], { encoding: "utf8" }));
    const stream = written.streams.find((s: { codec_type: string }) => s.codec_type === "video");
    expect([stream.width, stream.height]).toEqual([1922, 1080]);
  });
});
