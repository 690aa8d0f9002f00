// The clip editor on the real backend: two files made by FFmpeg are linked through the media
// bin's drop zone, placed on the timeline, exported by the backend's FFmpeg, and the finished job
// shows in the export panel's history; the written file is what the timeline holds. A video, a
// picture and music placed through the editor: the monitor's frame equals the exported frame.
// A body the backend refuses to store is shown as not saved, and not sent again and again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchTestBrowser } from "../support/chromium.mjs";
import { startRealBackend } from "./real-backend.mjs";

const ffmpeg = (...args) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y", ...args]);
const probe = (path) => JSON.parse(execFileSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_format", "-show_streams", path], { encoding: "utf8" }));
const pixel = (path, t) => [...execFileSync("ffmpeg", ["-v", "error", "-ss", String(t), "-i", path, "-frames:v", "1", "-vf", "format=rgb24,crop=1:1:40:40", "-f", "rawvideo", "-"])];

// A PNG (or any picture FFmpeg reads) as RGB bytes, scaled to width × height.
const rgb = (path, width, height) => execFileSync("ffmpeg", ["-v", "error", "-i", path, "-frames:v", "1", "-vf", `scale=${width}:${height}:flags=area,format=rgb24`, "-f", "rawvideo", "-"], { maxBuffer: 64 << 20 });
const exportedFrame = (path, t, width, height) =>
  execFileSync("ffmpeg", ["-v", "error", "-ss", String(t), "-i", path, "-frames:v", "1", "-vf", `scale=${width}:${height}:flags=area,format=rgb24`, "-f", "rawvideo", "-"], { maxBuffer: 64 << 20 });

// The mean colour of a square of side 2r + 1 around a point given as canvas fractions.
function meanAt(bytes, width, height, fx, fy, r = 3) {
  const cx = Math.round(fx * (width - 1));
  const cy = Math.round(fy * (height - 1));
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = Math.max(0, cy - r); y <= Math.min(height - 1, cy + r); y += 1) {
    for (let x = Math.max(0, cx - r); x <= Math.min(width - 1, cx + r); x += 1) {
      for (let c = 0; c < 3; c += 1) sum[c] += bytes[3 * (y * width + x) + c];
      n += 1;
    }
  }
  return sum.map((v) => Math.round(v / n));
}

const meanDifference = (a, b) => {
  let total = 0;
  for (let i = 0; i < a.length; i += 1) total += Math.abs(a[i] - b[i]);
  return total / a.length;
};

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

  // A window of the editor with the given project open (the session's project).
  async function openEditor(projectId) {
    const context = await browser.newContext({ locale: "zh-CN", viewport: { width: 1440, height: 900 } });
    await context.addInitScript((id) => sessionStorage.setItem("snipline:projectId", String(id)), projectId);
    const page = await context.newPage();
    await page.goto(`${backend.url}/snipline`);
    await page.locator('[data-snipline-region="toolbar"]').waitFor({ timeout: 30_000 });
    return { context, page };
  }

  // Import: the paths dropped on the local tab's drop zone, as a file manager drops them.
  async function dropOnMediaBin(page, paths) {
    await page.getByRole("tab", { name: "本地上传" }).click();
    await page.getByTestId("snipline-media-drop").evaluate((zone, list) => {
      const data = new DataTransfer();
      data.setData("text/uri-list", list.map((p) => `file://${p.split("/").map(encodeURIComponent).join("/")}`).join("\r\n"));
      zone.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
    }, paths);
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid="snipline-asset-card"]').length === n, paths.length, { timeout: 30_000 });
  }

  const placeFromMediaBin = async (page, names) => {
    for (const name of names) await page.getByTestId("snipline-asset-card").filter({ hasText: name }).getByRole("button", { name: "添加到时间轴" }).click();
  };

  // Exports the open project from the editor's export page into `folder`; answers the progress dialog once done.
  async function exportFromEditor(page, folder, name) {
    await page.goto(`${backend.url}/snipline/export`);
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    await dialog.waitFor({ timeout: 30_000 });
    await dialog.getByLabel("文件夹（绝对路径）").fill(folder);
    await dialog.getByLabel("文件名").fill(name);
    await dialog.getByRole("button", { name: "使用 FFmpeg 导出" }).click();
    const progress = page.getByRole("dialog").filter({ hasText: "FFmpeg 真实合成" });
    await progress.getByText("导出完成").waitFor({ timeout: 90_000 });
    return { dialog, progress };
  }

  it("links two files, places them and exports them, and lists the finished export", async () => {
    const body = { schema_version: 3, output: { width: 320, height: 180, fps: 30 }, tracks: [{ id: "v1", type: "video", label: "V1", clips: [] }, { id: "a1", type: "audio", label: "A1", clips: [] }] };
    const created = await backend.call("POST", "/api/snipline/projects", { name: "Real cut", body });
    const { context, page } = await openEditor(created.id);
    const paths = [join(media, "red take.mp4"), join(media, "blue take.mp4")];
    await dropOnMediaBin(page, paths);
    const assets = (await backend.call("GET", `/api/snipline/assets?project_id=${created.id}`)).items;
    assert.deepEqual(assets.map((a) => a.file_path).sort(), [...paths].sort());

    // Place: red first, then blue after it on V1.
    await placeFromMediaBin(page, ["red take.mp4", "blue take.mp4"]);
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
    const out = join(backend.root, "exports");
    const { dialog, progress } = await exportFromEditor(page, out, "real cut");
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

  it("shows in the monitor the frame the export writes: a video under the blur fit, a cropped picture fading in, music", async () => {
    // A 4:3 video in a 16:9 project whose fit is blur: red left, blue right, a white top band.
    const video = join(media, "bands 4x3.mp4");
    ffmpeg("-f", "lavfi", "-i", "color=c=red:s=480x360:r=30:d=3,drawbox=x=240:y=0:w=240:h=360:color=blue:t=fill,drawbox=x=0:y=0:w=480:h=48:color=white:t=fill", "-c:v", "libx264", "-pix_fmt", "yuv420p", video);
    // A 2:1 picture, yellow left and magenta right; the crop keeps the yellow half.
    const picture = join(media, "badge.png");
    ffmpeg("-f", "lavfi", "-i", "color=c=yellow:s=128x64:d=0.04,drawbox=x=64:y=0:w=64:h=64:color=magenta:t=fill", "-frames:v", "1", picture);
    const music = join(media, "theme.wav");
    ffmpeg("-f", "lavfi", "-i", "sine=f=660:d=3:sample_rate=48000", music);

    const body = { schema_version: 3, output: { width: 640, height: 360, fps: 30, canvas_fit: "blur", blur_amount: 24 }, tracks: [{ id: "v1", type: "video", label: "V1", clips: [] }, { id: "a1", type: "audio", label: "A1", clips: [] }] };
    const created = await backend.call("POST", "/api/snipline/projects", { name: "Look", body });
    const { context, page: editor } = await openEditor(created.id);
    let page = editor;

    // Import the three files through the drop zone and place each with its card's button.
    await dropOnMediaBin(page, [video, picture, music]);
    await placeFromMediaBin(page, ["bands 4x3.mp4", "badge.png", "theme.wav"]);
    await page.waitForFunction(() => document.querySelectorAll("[data-oc-clip-id]").length >= 3, null, { timeout: 15_000 });
    // Autosave stores the placed media.
    let saved;
    for (const deadline = Date.now() + 15_000; Date.now() < deadline; await new Promise((r) => setTimeout(r, 200))) {
      saved = await backend.call("GET", `/api/snipline/projects/${created.id}`);
      if (saved.body.overlays?.length === 1 && saved.body.tracks.filter((t) => t.clips?.length).length === 2) break;
    }
    await page.close();

    // What the user then set: the picture cropped to its left half, drawn with the project's
    // fit, fading in over its first second, moved up left.
    const edited = structuredClone(saved.body);
    assert.equal(edited.tracks.find((t) => t.id === "v1").clips.length, 1);
    assert.ok(edited.tracks.some((t) => t.type === "audio" && t.clips.length === 1), "the music is on an audio track");
    const badge = edited.overlays[0];
    Object.assign(badge, { content_fit: "inherit", crop: { x: 0, y: 0, width: 0.5, height: 1 }, transform: { ...badge.transform, x: 0.3, y: 0.3 } });
    const row = badge.meta?.overlay_track_id ?? "ot1";
    edited.transitions = [{ id: "in", type: "fade", duration_sec: 1, easing: "linear", from: null, to: { kind: "overlay", track_id: row, id: badge.id } }];
    await backend.call("PATCH", `/api/snipline/projects/${created.id}`, { name: saved.name, body: edited });

    // The monitor at 0.5 s: the fade is half way.
    page = await context.newPage();
    await page.goto(`${backend.url}/snipline`);
    const time = page.locator(".pm-time");
    await time.waitFor({ timeout: 30_000 });
    await time.fill("0:00.50");
    await time.press("Enter");
    const canvas = page.locator(".pm-canvas");
    await page.waitForFunction(() => {
      const main = document.querySelector(".pm-main video.is-active");
      const copies = document.querySelectorAll('[data-testid="pm-blurred-copy"] canvas');
      return main && main.readyState >= 2 && !main.seeking && Math.abs(main.currentTime - 0.5) < 0.2 && copies.length === 2 && !document.querySelector(".pm-message");
    }, null, { timeout: 20_000 });
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const shotPath = join(backend.root, "monitor.png");
    writeFileSync(shotPath, await canvas.screenshot());
    const box = await canvas.boundingBox();
    const [w, h] = [Math.round(box.width), Math.round(box.height)];
    const shown = rgb(shotPath, w, h);

    // The same project exported by the editor.
    const out = join(backend.root, "exports");
    await exportFromEditor(page, out, "look");
    const file = join(out, "look.mp4");
    assert.ok(probe(file).streams.some((s) => s.codec_type === "audio"), "the music is in the export");
    const written = exportedFrame(file, 0.5, w, h);

    const spots = {
      "left pillar (blurred copy of the red half)": [0.05, 0.6],
      "right pillar (blurred copy of the blue half)": [0.95, 0.6],
      "top of the left pillar (the white band blurred in)": [0.05, 0.02],
      "the picture half faded in over the red half": [0.3, 0.3],
      "the picture's blurred copy above its box": [0.3, 0.16],
      "the blue half": [0.7, 0.6],
    };
    for (const [name, [fx, fy]] of Object.entries(spots)) {
      const a = meanAt(shown, w, h, fx, fy);
      const b = meanAt(written, w, h, fx, fy);
      assert.ok(a.every((v, i) => Math.abs(v - b[i]) <= 32), `${name}: monitor ${a}, export ${b}`);
    }
    const [pr, , pb] = meanAt(written, w, h, 0.05, 0.6);
    assert.ok(pr > 150 && pb < 90, `the export's left pillar is the blurred red half: ${pr},${pb}`);
    const [yr, yg, yb] = meanAt(written, w, h, 0.3, 0.3);
    assert.ok(yr > 200 && yg > 80 && yg < 180 && yb < 70, `the export's picture is yellow at half opacity over red: ${yr},${yg},${yb}`);
    const overall = meanDifference(shown, written);
    assert.ok(overall < 10, `the whole frame differs by ${overall.toFixed(1)} on average`);
    await context.close();
  });

  it("shows a body the backend refuses to store as not saved and does not send it again", async () => {
    const created = await backend.call("POST", "/api/snipline/projects", { name: "Draft", body: { schema_version: 3 } });
    // A draft left by an older build: a text size that is no whole number.
    const draftBody = {
      schema_version: 3,
      tracks: [{ id: "v1", type: "video", label: "V1", clips: [] }, { id: "a1", type: "audio", label: "A1", clips: [] }],
      overlays: [{ id: "ov-1", type: "text", timeline_start: 0, duration: 2, text: { content: "GG", font_size: 48.5 }, meta: { overlay_track_id: "ot1" } }],
    };
    const context = await browser.newContext({ locale: "zh-CN", viewport: { width: 1440, height: 900 } });
    await context.addInitScript(
      ([id, draft]) => {
        sessionStorage.setItem("snipline:projectId", String(id));
        if (!localStorage.getItem(`snipline:recovery:v1:${id}`)) localStorage.setItem(`snipline:recovery:v1:${id}`, JSON.stringify({ version: 1, projectId: id, projectName: "Draft", body: draft, savedAt: Date.now() }));
      },
      [created.id, draftBody],
    );
    const page = await context.newPage();
    const patches = [];
    page.on("request", (r) => r.method() === "PATCH" && r.url().endsWith(`/api/snipline/projects/${created.id}`) && patches.push(r));
    await page.goto(`${backend.url}/snipline`);
    await page.getByRole("button", { name: "恢复未保存内容" }).click({ timeout: 30_000 });
    const refusal = page.getByTestId("snipline-save-refused");
    await refusal.waitFor({ timeout: 15_000 });
    assert.match(await refusal.textContent(), /font_size/);
    await page.waitForTimeout(4000);   // autosave waits 1.4 s after a change
    assert.equal(patches.length, 1, "one refused save, not one every autosave");
    assert.match(await page.getByTestId("snipline-project-meta").textContent(), /未保存/);
    assert.deepEqual((await backend.call("GET", `/api/snipline/projects/${created.id}`)).body, { schema_version: 3 });
    await context.close();
  });
});
