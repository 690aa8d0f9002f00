// The clip editor's media on the real backend, with tiny files made by FFmpeg and linked through
// the backend: an asset in use cannot be deleted and an unused one is deleted after confirming,
// an asset's metadata is asked for once however often it is selected, and audio clips ask for
// waveform tiles of their span.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { beforeAll, describe, expect, it } from "vitest";
import { sniplineProjectBody } from "../support/editor-fixtures.mjs";
import { waitForFrame } from "../support/pages";
import { useRealApp, type Call } from "./real-app";

const app = useRealApp({ library: false });
const ffmpeg = (...args: string[]) => execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y", ...args]);

type Asset = { id: number; name: string; file_path: string };
let media: string;

beforeAll(() => {
  media = join(app.backend.root, "editor-media");
  mkdirSync(media, { recursive: true });
  ffmpeg("-f", "lavfi", "-i", "color=c=red:s=160x90:r=30:d=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", join(media, "clip.mp4"));
  ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=160x90:r=30:d=1", "-c:v", "libx264", "-pix_fmt", "yuv420p", join(media, "spare.mp4"));
  ffmpeg("-f", "lavfi", "-i", "sine=f=440:d=3", "-c:a", "aac", join(media, "theme.m4a"));
});

// A project whose V1 holds the linked video at 9 s and A1 the linked song at 4 s, with a spare
// video linked to it and unused.
async function openEditor(): Promise<{ page: Page; assets: Record<string, Asset> }> {
  const { id } = await app.backend.call("POST", "/api/snipline/projects", { name: "Media cut", body: sniplineProjectBody({ tracks: [] }) });
  const linked = await app.backend.call("POST", "/api/snipline/assets/link", { paths: ["clip.mp4", "spare.mp4", "theme.m4a"].map((n) => join(media, n)), project_id: id });
  expect(linked.failed).toEqual([]);
  const assets: Record<string, Asset> = Object.fromEntries(linked.items.map((a: Asset) => [a.name, a]));
  const clip = (clipId: string, asset: Asset, kind: string, start: number) => ({
    id: clipId, source_type: "file", source_id: null, file_path: asset.file_path, timeline_start: start, trim_in: 0, trim_out: 3,
    meta: { asset_id: asset.id, name: asset.name, kind, duration_sec: 3 },
  });
  const body = sniplineProjectBody({
    tracks: [
      { id: "v1", type: "video", label: "V1", clips: [clip("c2", assets["clip.mp4"], "video", 9)] },
      { id: "a1", type: "audio", label: "A1", clips: [clip("c3", assets["theme.m4a"], "audio", 4)] },
    ],
  });
  await app.backend.call("PATCH", `/api/snipline/projects/${id}`, { body });
  const page = await app.open("/snipline", { initScript: `sessionStorage.setItem('snipline:projectId', '${id}')` });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return { page, assets };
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
