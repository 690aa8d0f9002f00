// The clip editor's states the real backend does not reach here: a registered recording (this
// backend records nothing) and Windows drive and network paths dropped from the desktop (the
// paths of another system). Everything else of the editor runs on the real backend
// (tests/real-backend/snipline-start, snipline-editor-shell and snipline-media).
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
  options: { storage?: Record<string, string>; locale?: string; extraAssets?: Record<string, unknown>[] } = {},
): Promise<Page> {
  app.backend.state.sniplineProjects = { 12: { id: 12, name: "Final cut", body, updated_at: "2026-12-01T09:00:00" } };
  app.backend.state.sniplineAssets = [
    sniplineAsset(901),
    sniplineAsset(902, { name: "theme.mp3", kind: "audio", file_path: "D:\\Music\\theme.mp3", width: null, height: null, fps: null }),
    ...(options.extraAssets ?? []),
  ];
  const page = await app.open(path, { initScript: "sessionStorage.setItem('snipline:projectId', '12')", storage: options.storage, locale: options.locale });
  await waitForFrame(page);
  await page.locator('[data-snipline-region="toolbar"]').waitFor();
  return page;
}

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

});
