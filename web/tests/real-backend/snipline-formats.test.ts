// The clip editor with the formats people record in, made by FFmpeg here: a Matroska file with
// H.264 (what screen recorders write) and an HEVC QuickTime file, both of which the page plays
// through the backend's preview segments. Added to the timeline they keep their whole length
// while the monitor plays their first segments, in the stored project and in the export. An
// animated GIF shows, while the editor is paused, the frame the export shows at that time. The
// backend runs without a display, as on a server: its file chooser cannot open, and the media bin
// says what works instead.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { emptySniplineBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useRealApp, type Call } from "./real-app";

const app = useRealApp({ library: false, env: { DISPLAY: "", WAYLAND_DISPLAY: "" } });
const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y", ...args]);

type Json = Record<string, any>;

// The length of each stream of a file, by kind, as ffprobe reads it.
function streamLengths(path: string): Record<string, number> {
  const probed = JSON.parse(execFileSync("ffprobe", ["-v", "error", "-print_format", "json", "-show_streams", path], { encoding: "utf8" }));
  return Object.fromEntries(probed.streams.map((s: Json) => [s.codec_type, Number(s.duration)]));
}

describe("recorder formats in the clip editor on the real backend", () => {
  it("keeps a Matroska and an HEVC clip at their length while their preview segments play, and exports the whole clip", async () => {
    const media = join(app.backend.root, "recorder-media");
    mkdirSync(media, { recursive: true });
    const mkv = join(media, "screen.mkv");
    const mov = join(media, "phone.mov");
    const tone = (seconds: number) => ["-f", "lavfi", "-i", `sine=f=330:d=${seconds}`];
    ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=10", ...tone(10), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", mkv);
    ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=12", ...tone(12), "-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", "-tag:v", "hvc1", "-c:a", "aac", "-shortest", mov);

    const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Recorder cut", body: emptySniplineBody({ output: { width: 320, height: 180, fps: 30 } }) });
    const linked = await app.backend.call("POST", "/api/snipline/assets/link", { paths: [mkv, mov], project_id: id });
    expect(linked.failed).toEqual([]);
    // neither plays in the page as it is: the monitor shows segments of a few seconds
    for (const asset of linked.items) expect(asset).toMatchObject({ preview_proxy_mode: "segmented", preview_segment_step_sec: 4 });

    const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
    await waitForFrame(page);
    await page.locator('[data-snipline-region="toolbar"]').waitFor();
    await page.getByRole("tab", { name: "本地上传" }).click();
    for (const name of ["screen.mkv", "phone.mov"]) {
      await page.getByTestId("snipline-asset-card").filter({ hasText: name }).getByRole("button", { name: "添加到时间轴" }).click();
      await expect.poll(() => page.locator("[data-oc-clip-id]").filter({ hasText: name }).count()).toBeGreaterThan(0);
    }

    // The monitor plays the first segment of each clip: at the start of the first, then inside the second.
    const monitor = page.locator('[data-snipline-region="preview"]');
    const segmentShown = (asset: Json) =>
      expect
        .poll(
          () =>
            monitor.locator("video").evaluateAll(
              (videos, prefix) => videos.some((v) => new URL((v as HTMLVideoElement).src, location.href).pathname.startsWith(prefix as string) && (v as HTMLVideoElement).readyState >= 1),
              `/api/snipline/assets/${asset.id}/preview/segments/`,
            ),
          { timeout: 30_000 },
        )
        .toBe(true);
    const [screen, phone] = linked.items;
    await segmentShown(screen);
    await page.locator(".snipline-ruler").click({ position: { x: 11 * 44, y: 20 } });
    await segmentShown(phone);
    // past the moment a segment's own length would have been taken for the source's
    await page.waitForTimeout(2500);

    const stored = async () => {
      const body = (await app.backend.call("GET", `/api/snipline/projects/${id}`)).body;
      return body.tracks.flatMap((t: Json) => t.clips.map((c: Json) => ({ track: t.type, name: c.meta.name, length: c.trim_out - c.trim_in, source: c.meta.duration_sec })));
    };
    // once nothing is left unsaved
    await expect.poll(() => page.getByTestId("snipline-project-meta").textContent(), { timeout: 10_000 }).toContain("已保存");
    expect((await stored()).map((c: Json) => [c.track, Math.round(c.length * 10) / 10, Math.round(c.source * 10) / 10]).sort()).toEqual([
      ["audio", 10, 10],
      ["audio", 12, 12],
      ["video", 10, 10],
      ["video", 12, 12],
    ]);

    // Export the Matroska clip alone: its video and sound last its 10 seconds.
    await page.locator("[data-oc-clip-id]").filter({ hasText: "phone.mov" }).first().click({ position: { x: 20, y: 10 } });
    await page.keyboard.press("Delete");
    await expect.poll(() => page.locator("[data-oc-clip-id]").filter({ hasText: "phone.mov" }).count()).toBe(0);
    await page.getByRole("button", { name: "导出", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "导出设置" });
    await dialog.getByRole("textbox", { name: "文件夹（绝对路径）" }).fill(join(media, "out"));
    await dialog.getByRole("button", { name: "使用 FFmpeg 导出" }).click();
    const start = await app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/snipline/export/start");
    const progress = page.getByRole("dialog").filter({ hasText: "FFmpeg 真实合成" });
    await progress.getByText("导出完成").waitFor({ timeout: 90_000 });
    const lengths = streamLengths(start.body.output_path);
    expect(Object.keys(lengths).sort()).toEqual(["audio", "video"]);
    expect(lengths.video).toBeGreaterThan(9.9);
    expect(lengths.video).toBeLessThan(10.1);
    expect(lengths.audio).toBeGreaterThan(9.9);
    expect(lengths.audio).toBeLessThan(10.1);
  });
});

// The colour at the middle of an exported file's picture at a time, as FFmpeg decodes it.
function exportedColour(path: string, seconds: number): number[] {
  const raw = execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-ss", String(seconds), "-i", path, "-frames:v", "1", "-vf", "crop=2:2:iw/2:ih/2", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"]);
  return [raw[0], raw[1], raw[2]];
}

describe("animated pictures in the clip editor on the real backend", () => {
  it("shows the GIF frame of the paused playhead, the one the export shows there, and keeps it while paused", async () => {
    const media = join(app.backend.root, "gif-media");
    mkdirSync(media, { recursive: true });
    // four colours of half a second each, over and over
    const gif = join(media, "flash.gif");
    ["red", "lime", "blue", "yellow"].forEach((c, i) => ffmpeg("-f", "lavfi", "-i", `color=c=${c}:s=160x90`, "-frames:v", "1", join(media, `frame${i + 1}.png`)));
    ffmpeg("-framerate", "2", "-i", join(media, "frame%d.png"), "-loop", "0", gif);
    const base = join(media, "base.mp4");
    ffmpeg("-f", "lavfi", "-i", "color=c=black:s=320x180:r=30:d=6", "-c:v", "libx264", "-pix_fmt", "yuv420p", base);
    const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Sticker", body: emptySniplineBody() });
    const [picture, video] = (await app.backend.call("POST", "/api/snipline/assets/link", { paths: [gif, base], project_id: id })).items;
    expect(picture).toMatchObject({ kind: "image", is_looping_animation: true });
    const body = emptySniplineBody({ output: { width: 320, height: 180, fps: 30 } }) as Json;
    body.tracks[0].clips = [{ id: "c1", source_type: "file", source_id: null, file_path: base, timeline_start: 0, trim_in: 0, trim_out: 6, meta: { asset_id: video.id, name: "base.mp4", kind: "video", duration_sec: 6 } }];
    body.overlays = [
      {
        id: "g1", type: "sticker", timeline_start: 1, duration: 4, asset_path: gif, content_fit: "fill",
        transform: { x: 0.5, y: 0.5, width: 1, height: 1, scale: 1, rotation: 0, opacity: 1 }, crop: { x: 0, y: 0, width: 1, height: 1 },
        meta: { asset_id: picture.id, name: "flash.gif", kind: "image", duration_sec: picture.duration_sec, is_looping_animation: true, source_width: 160, source_height: 90, overlay_track_id: "ot1" },
      },
    ];
    await app.backend.call("PATCH", `/api/snipline/projects/${id}`, { body });

    const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
    await waitForFrame(page);
    await page.locator('[data-snipline-region="toolbar"]').waitFor();
    // 1.25 s into the sticker: its third colour
    const at = 2.25;
    const time = page.getByRole("textbox", { name: "当前时间" });
    await time.fill("0:02.25");
    await time.press("Enter");
    const sticker = page.locator('[data-testid="pm-overlay"] canvas[data-gif-frame]');
    await expect.poll(() => sticker.getAttribute("data-gif-frame").catch(() => null)).toBe("2");
    const shown = () => sticker.evaluate((c) => Array.from((c as HTMLCanvasElement).getContext("2d")!.getImageData(80, 45, 1, 1).data.slice(0, 3)));
    const before = await shown();
    // blue, the third colour
    expect(before[2] - Math.max(before[0], before[1])).toBeGreaterThan(150);
    await page.waitForTimeout(1200);
    expect(await shown()).toEqual(before);

    const stored = (await app.backend.call("GET", `/api/snipline/projects/${id}`)).body;
    const output = join(media, "sticker.mp4");
    const job = await app.backend.call("POST", "/api/snipline/export/start", { project_id: id, body: stored, output_path: output });
    await expect.poll(async () => (await app.backend.call("GET", `/api/snipline/exports/${job.export_id}`)).status, { timeout: 60_000 }).toBe("done");
    const exported = exportedColour(output, at);
    for (let k = 0; k < 3; k += 1) expect(Math.abs(exported[k] - before[k])).toBeLessThan(48);
  });
});

describe("linking files without a display on the real backend", () => {
  it("says to drop the files onto the media bin when the file chooser cannot open", async () => {
    const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Headless", body: emptySniplineBody() });
    const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
    await waitForFrame(page);
    await page.getByRole("tab", { name: "本地上传" }).click();
    await page.getByTestId("snipline-media-drop").click();
    const picker = await app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/file-picker" && r.doneAt !== undefined);
    expect(picker.body).toEqual({ file_type: "snipline_asset", multiple: true });
    await expect.poll(() => page.getByTestId("snipline-media-message").textContent()).toBe("此处无法打开文件选择器。请把文件拖到素材库的“链接本地文件”区域来链接。");
    // and the area it names is there
    expect(await page.getByTestId("snipline-media-drop").textContent()).toContain("链接本地文件");
  });
});
