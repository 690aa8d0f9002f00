// The clip editor's export dialog when a read of the job's state fails: a read that got no answer
// is not a failed export (the dialog says the state is unknown and reads again until the backend
// answers), and after the backend restarts during an export the dialog and the recent exports
// show the job as the backend has it: interrupted. A job waiting in the queue has no estimate yet.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { emptySniplineBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useRealApp, type Call } from "./real-app";

const app = useRealApp({ library: false });
const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y", ...args]);

// A project whose V1 holds one linked video of `seconds`, exported at the given size, opened in the editor.
async function editorWith(seconds: number, output: Record<string, number>): Promise<{ page: Page; id: number; folder: string }> {
  const media = join(app.backend.root, `export-media-${seconds}`);
  mkdirSync(media, { recursive: true });
  const file = join(media, "take.mp4");
  ffmpeg("-f", "lavfi", "-i", `testsrc2=s=320x180:r=30:d=${seconds}`, "-c:v", "libx264", "-pix_fmt", "yuv420p", file);
  const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Status cut", body: emptySniplineBody() });
  const [asset] = (await app.backend.call("POST", "/api/snipline/assets/link", { paths: [file], project_id: id })).items;
  const clip = { id: "c1", source_type: "file", source_id: null, file_path: file, timeline_start: 0, trim_in: 0, trim_out: seconds, meta: { asset_id: asset.id, name: "take.mp4", kind: "video", duration_sec: seconds } };
  const body = emptySniplineBody({ output: { width: 320, height: 180, fps: 30, ...output } }) as Record<string, any>;
  body.tracks[0].clips = [clip];
  await app.backend.call("PATCH", `/api/snipline/projects/${id}`, { body });
  const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  // Every text the progress dialog showed, in order.
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { dialogTexts: string[] }).dialogTexts = seen;
    new MutationObserver(() => {
      const text = document.querySelector('[aria-label="导出进度"]')?.closest('[role="dialog"]')?.textContent ?? "";
      if (text && seen[seen.length - 1] !== text) seen.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return { page, id, folder: join(media, "out") };
}

async function startExport(page: Page, folder: string): Promise<Call> {
  await page.getByRole("button", { name: "导出", exact: true }).click();
  const settings = page.getByRole("dialog", { name: "导出设置" });
  await settings.getByRole("textbox", { name: "文件夹（绝对路径）" }).fill(folder);
  await settings.getByRole("button", { name: "使用 FFmpeg 导出" }).click();
  return app.waitFor((r: Call) => r.method === "POST" && r.path === "/api/snipline/export/start" && r.doneAt !== undefined);
}

const shownTexts = (page: Page): Promise<string[]> => page.evaluate(() => (window as unknown as { dialogTexts: string[] }).dialogTexts);
const progressDialog = (page: Page) => page.getByRole("dialog").filter({ has: page.locator('[aria-label="导出进度"]') });

describe("clip editor export state on the real backend", () => {
  it("reads again after a read got no answer and shows the finished export", async () => {
    const { page, folder } = await editorWith(3, {});
    let refused = 0;
    await page.route(/\/api\/snipline\/exports\/[^/]+$/, (route) => {
      if (route.request().method() === "GET" && refused === 0) {
        refused += 1;
        return route.abort("connectionrefused");
      }
      return route.fallback();
    });
    await startExport(page, folder);
    await progressDialog(page).getByText("导出完成").waitFor({ timeout: 60_000 });
    expect(refused).toBe(1);
    const texts = await shownTexts(page);
    expect(texts.some((t) => t.includes("暂时无法读取导出状态，正在重试…"))).toBe(true);
    for (const t of texts) {
      expect(t).not.toContain("导出失败");
      expect(t).not.toContain("分析服务");
    }
  });

  it("gives a queued export no estimate of its remaining time", async () => {
    const { page, id, folder } = await editorWith(40, { width: 1920, height: 1080, fps: 60 });
    // the backend exports one job at a time: this one runs first
    const stored = (await app.backend.call("GET", `/api/snipline/projects/${id}`)).body;
    const first = await app.backend.call("POST", "/api/snipline/export/start", { project_id: id, body: stored, output_path: join(folder, "first.mp4") });
    await startExport(page, folder);
    const dialog = progressDialog(page);
    await expect.poll(() => page.getByTestId("export-stage").textContent()).toMatch(/^排队中 · 任务 #/);
    await page.waitForTimeout(1500);
    expect(await dialog.textContent()).toContain("正在计算剩余时间");
    expect(await dialog.textContent()).not.toContain("预计剩余");
    await dialog.getByRole("button", { name: "取消导出" }).click();
    await app.backend.call("POST", `/api/snipline/exports/${first.export_id}/cancel`);
    await dialog.getByText("导出已取消").waitFor({ timeout: 30_000 });
  });

  it("shows an export the backend's restart cut short as interrupted, in the dialog and in the recent exports", async () => {
    // long enough at this size that the export still runs when the backend goes
    const { page, id, folder } = await editorWith(40, { width: 1920, height: 1080, fps: 60 });
    await startExport(page, folder);
    const percent = page.getByTestId("export-percent");
    await expect.poll(async () => parseInt((await percent.textContent()) ?? "0", 10), { timeout: 60_000 }).toBeGreaterThan(0);
    await app.backend.kill();
    await page.getByTestId("export-status-unknown").waitFor({ timeout: 15_000 });
    // while nothing answers the dialog may be closed, and stays closed through the next reads
    await page.getByRole("button", { name: "关闭导出窗口" }).click();
    const readsBefore = app.requests("GET", /^\/api\/snipline\/exports\/[^/]+$/).length;
    await expect.poll(() => app.requests("GET", /^\/api\/snipline\/exports\/[^/]+$/).length, { timeout: 10_000 }).toBeGreaterThan(readsBefore);
    expect(await progressDialog(page).count()).toBe(0);
    const listedBefore = app.requests("GET", "/api/snipline/exports").length;
    await app.backend.restart();

    const dialog = progressDialog(page);
    await dialog.getByText("导出已中断").waitFor({ timeout: 30_000 });
    expect(await page.getByTestId("export-error").textContent()).toBe("导出被中断。");
    const { items } = await app.backend.call("GET", `/api/snipline/exports?project_id=${id}`);
    expect(items.map((j: { status: string }) => j.status)).toEqual(["interrupted"]);
    // the recent exports were read again once the backend answered
    await expect.poll(() => app.requests("GET", "/api/snipline/exports").length).toBeGreaterThan(listedBefore);
    await dialog.getByRole("button", { name: "关闭", exact: true }).click();
    await page.getByRole("button", { name: "导出", exact: true }).click();
    const settings = page.getByRole("dialog", { name: "导出设置" });
    await settings.getByRole("button", { name: "最近导出" }).click();
    const history = settings.getByTestId("snipline-export-history");
    await expect.poll(() => history.locator(".snipline-history-status").allTextContents()).toEqual(["已中断"]);
    expect(await history.locator(".snipline-history-line").textContent()).toBe("导出被中断。");
  });
});
