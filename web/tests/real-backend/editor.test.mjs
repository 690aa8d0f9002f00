// The clip editor on the real backend: two files made by FFmpeg are linked through the media
// bin's drop zone, placed on the timeline, exported by the backend's FFmpeg, and the finished job
// shows in the export panel's history; the written file is what the timeline holds.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchTestBrowser } from "../support/chromium.mjs";
import { startRealBackend } from "./real-backend.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y", ...args]);
const probe = (path) => JSON.parse(execFileSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", path], { encoding: "utf8" }));
const pixel = (path, t) => [...execFileSync("ffmpeg", ["-v", "error", "-ss", String(t), "-i", path, "-frames:v", "1", "-vf", "format=rgb24,crop=1:1:40:40", "-f", "rawvideo", "-"])];

function haveFfmpeg() {
  try {
    execFileSync("ffmpeg", ["-version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

describe("clip editor on the real backend", { skip: !haveFfmpeg() && "FFmpeg is not installed" }, () => {
  let backend;
  let browser;
  let media;
  before(async () => {
    backend = await startRealBackend({ library: false });
    browser = await launchTestBrowser();
    media = join(backend.root, "media");
    mkdirSync(media);
    for (const [name, colour, tone] of [["red take.mp4", "red", 440], ["blue take.mp4", "blue", 880]]) {
      ffmpeg("-f", "lavfi", "-i", `color=c=${colour}:s=320x180:r=30:d=2`, "-f", "lavfi", "-i", `sine=f=${tone}:d=2`, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", join(media, name));
    }
  });
  after(async () => {
    await browser?.close();
    await backend?.close();
  });

  it("links two files, places them and exports them, and lists the finished export", async () => {
    const body = { schema_version: 3, output: { width: 320, height: 180, fps: 30 }, tracks: [{ id: "v1", type: "video", label: "V1", clips: [] }, { id: "a1", type: "audio", label: "A1", clips: [] }] };
    const created = await backend.call("POST", "/api/snipline/projects", { name: "Real cut", body });
    const context = await browser.newContext({ locale: "zh-CN", viewport: { width: 1440, height: 900 } });
    await context.addInitScript((id) => sessionStorage.setItem("snipline:projectId", String(id)), created.id);
    const page = await context.newPage();
    await page.goto(`${backend.url}/snipline`);
    await page.locator('[data-snipline-region="toolbar"]').waitFor({ timeout: 30_000 });

    // Import: the paths dropped on the local tab's drop zone, as a file manager drops them.
    await page.getByRole("tab", { name: "本地上传" }).click();
    const paths = [join(media, "red take.mp4"), join(media, "blue take.mp4")];
    await page.getByTestId("snipline-media-drop").evaluate((zone, list) => {
      const data = new DataTransfer();
      data.setData("text/uri-list", list.map((p) => `file://${p.split("/").map(encodeURIComponent).join("/")}`).join("\r\n"));
      zone.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    }, paths);
    const cards = page.getByTestId("snipline-asset-card");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="snipline-asset-card"]').length === 2, null, { timeout: 30_000 });
    const assets = (await backend.call("GET", `/api/snipline/assets?project_id=${created.id}`)).items;
    assert.deepEqual(assets.map((a) => a.file_path).sort(), [...paths].sort());

    // Place: red first, then blue after it on V1.
    for (const name of ["red take.mp4", "blue take.mp4"]) {
      await cards.filter({ hasText: name }).getByRole("button", { name: "添加到时间轴" }).click();
    }
    await page.waitForFunction(() => document.querySelectorAll('[data-oc-track-id="v1"] [data-oc-clip-id]').length === 2, null, { timeout: 15_000 });
    // The monitor plays the first clip from the backend's stream (byte ranges, loaded as page media).
    const monitor = page.locator('[data-snipline-region="preview"] video').first();
    await page.waitForFunction((el) => el && el.readyState >= 2 && el.src.includes("/api/snipline/assets/"), await monitor.elementHandle(), { timeout: 15_000 });

    // The editor saves a change shortly after it is made, and the export page below is a new page
    // load: it must find the two clips stored, not a save still on its way (it would open the
    // stored project without them and offer the unsaved draft instead).
    const storedClips = async () => (await backend.call("GET", `/api/snipline/projects/${created.id}`)).body.tracks.find((t) => t.id === "v1").clips.length;
    for (const until = Date.now() + 15_000; (await storedClips()) < 2; await new Promise((done) => setTimeout(done, 100))) {
      assert.ok(Date.now() < until, "the placed clips were not saved");
    }

    // Export into a folder of the test, then see it in the recent exports.
    await page.goto(`${backend.url}/snipline/export`);
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    await dialog.waitFor({ timeout: 30_000 });
    const out = join(backend.root, "exports");
    await dialog.getByLabel("文件夹（绝对路径）").fill(out);
    await dialog.getByLabel("文件名").fill("real cut");
    await dialog.getByRole("button", { name: "使用 FFmpeg 导出" }).click();
    const progress = page.getByRole("dialog").filter({ hasText: "FFmpeg 真实合成" });
    await progress.getByText("导出完成").waitFor({ timeout: 90_000 });
    assert.ok((await progress.textContent()).includes("real cut.mp4"));
    await progress.getByRole("button", { name: "关闭导出窗口" }).click();

    // The export page again, as a user opens it later: its history lists the job.
    await page.goto(`${backend.url}/snipline/export`);
    await dialog.waitFor({ timeout: 30_000 });
    await dialog.getByRole("button", { name: "最近导出" }).click();
    const row = dialog.getByTestId("snipline-export-history").locator("li").first();
    await row.waitFor({ timeout: 15_000 });
    assert.equal(await row.locator(".snipline-history-name").textContent(), "real cut.mp4");
    assert.equal(await row.locator(".snipline-history-status").textContent(), "完成");

    const file = join(out, "real cut.mp4");
    assert.ok(existsSync(file));
    const facts = probe(file);
    const video = facts.streams.find((s) => s.codec_type === "video");
    assert.deepEqual([video.width, video.height, video.r_frame_rate], [320, 180, "30/1"]);
    assert.ok(Math.abs(Number(facts.format.duration) - 4) < 0.1, facts.format.duration);
    assert.ok(facts.streams.some((s) => s.codec_type === "audio"));
    const [r1, , b1] = pixel(file, 1);
    const [r2, , b2] = pixel(file, 3);
    assert.ok(r1 > 200 && b1 < 60, `red first: ${r1},${b1}`);
    assert.ok(b2 > 200 && r2 < 60, `blue second: ${r2},${b2}`);
    await context.close();
  });
});
