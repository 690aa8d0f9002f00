// The clip editor's states the real backend does not reach here: FFmpeg missing (it is installed
// here) and a proxy cache of a given size (its files are whatever FFmpeg writes). The start page,
// the new-project dialog, the project manager and the markers run on the real backend
// (tests/real-backend/snipline-start), a preset's warnings too (snipline-editor-shell).
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { emptySniplineBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useApp } from "./harness";

const app = useApp();

type Req = { method: string; path: string; body: Record<string, any> };
const body = (over: Record<string, unknown> = {}) => emptySniplineBody(over) as Record<string, any>;
const project = (id: number, name: string, day: number, over: Record<string, unknown> = {}) => ({ id, name, body: body(over), updated_at: `2026-11-${String(day).padStart(2, "0")}T10:00:00` });

async function openProject(id: number): Promise<Page> {
  const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return page;
}

describe("clip editor start page", () => {
  it("blocks the editor while FFmpeg is unusable and opens nothing", async () => {
    app.backend.state.ffmpegCheck = { ok: false, reason: "ffmpeg_not_found" };
    app.backend.state.sniplineProjects = { 1: project(1, "Cut", 2) };
    const page = await app.open("/snipline", { initScript: "sessionStorage.setItem('snipline:projectId', '1')" });
    await waitForFrame(page);
    await page.getByText("无法使用 Snipline").waitFor();
    expect(await page.locator("[data-snipline-start-page], [data-snipline-region]").count()).toBe(0);
    expect(app.backend.requests("GET", "/api/snipline/projects/1")).toHaveLength(0);
  });
});

describe("clip editor storage", () => {
  it("shows the proxy cache in readable sizes and disables the cleanup without orphan files", async () => {
    app.backend.state.sniplineProjects = { 4: project(4, "Storage", 2) };
    const page = await openProject(4);
    await page.getByRole("button", { name: "存储与版本管理" }).click();
    const dialog = page.getByRole("dialog", { name: "Snipline 工程管理" });
    await expect.poll(() => dialog.textContent()).toContain("1.5 KB");
    expect(await dialog.getByRole("button", { name: "清理无用代理" }).isDisabled()).toBe(true);
    expect(await dialog.getByText("保存工程或开始导出后，这里会出现可恢复的版本。").count()).toBe(1);
  });
});
