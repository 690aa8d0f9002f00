// New texts and pictures go to a row the project has, even after the remembered row went away
// (an undone "add row", another project opened): the timeline shows them where the export has them.
import { beforeEach, describe, expect, it } from "vitest";
import { MemoryStorage } from "../../../test-support/memory-storage";
import type { SniplineApi } from "../api/snipline-api";
import { type Body, overlayRows, overlaysOf } from "../lib/body-utils";
import { startProjectExport } from "../lib/export-start";
import type { MediaItem } from "../lib/media-clips";
import { createTemplateBody } from "../lib/project-schema";
import { timelineRows } from "../lib/timeline-layout";
import { createEditorHistoryStore } from "./use-editor-history-store";
import { createEditorProjectStore } from "./use-editor-project-store";
import { createEditorStore } from "./use-editor-store";

beforeEach(() => {
  Object.defineProperty(globalThis, "localStorage", { value: new MemoryStorage(), configurable: true });
  Object.defineProperty(globalThis, "sessionStorage", { value: new MemoryStorage(), configurable: true });
});

const picture: MediaItem = { mediaKind: "asset", id: 5, kind: "image", name: "logo.png", path: "/m/logo.png", file_path: "/m/logo.png", width: 200, height: 100 };

function editor(bodies: Record<number, Body>) {
  const api = {
    getProject: async (id: number) => ({ id, name: `P${id}`, body: bodies[id], updated_at: "t" }),
    listProjects: async () => [],
    updateProject: async (id: number, payload: { name: string; body: Body }) => ({ id, ...payload, updated_at: "t1" }),
  } as unknown as SniplineApi;
  const history = createEditorHistoryStore();
  const project = createEditorProjectStore({ api, history, wait: async () => undefined });
  const store = createEditorStore({ project, history });
  return { project, store, s: () => store.getState() };
}

// The body the export is handed, as the export flow sends it.
async function exportedBody(body: Body): Promise<Body> {
  let sent: Body | null = null;
  await startProjectExport({ startExport: async (payload) => ((sent = payload.body), { export_id: 1 }) }, { projectId: 1, body, outputDir: "/out", filename: "cut.mp4" });
  return sent!;
}

// Every overlay of the exported body lies on a row the body has, and the timeline shows it there.
async function expectShown(body: Body, ids: string[]) {
  const sent = await exportedBody(body);
  const rowIds = overlayRows(sent).map((r) => r.id);
  for (const o of overlaysOf(sent)) expect(rowIds).toContain(o.meta?.overlay_track_id);
  const shown = timelineRows(sent, (k) => k, () => false).flatMap((r) => (r.type === "overlay" ? r.items.map((i) => i.id) : []));
  expect(shown.sort()).toEqual([...ids].sort());
}

describe("rows of new overlays", () => {
  it("puts a text and a picture on an existing row after the row they were meant for was undone", async () => {
    const e = editor({ 1: createTemplateBody("highlight-16x9") });
    await e.project.getState().openProject(1);
    const row = e.s().addOverlayTrack();
    expect(e.s().selectedOverlayTrackId).toBe(row);
    expect(e.s().undo()).toBe(true);
    const text = e.s().addTextOverlay({ text: "ACE" })!;
    const logo = e.s().addOverlayFromAsset(picture)!;
    await expectShown(e.project.getState().body!, [text, logo]);
  });

  it("puts a text on the new project's rows after switching projects, also when the panel names the old row", async () => {
    const withRows = { ...createTemplateBody("highlight-16x9"), overlay_tracks: [{ id: "ot1", label: "文字轨1" }, { id: "ot-first", label: "文字轨2" }] };
    const e = editor({ 1: withRows, 2: { ...createTemplateBody("highlight-16x9"), overlay_tracks: [{ id: "ot-other", label: "文字轨1" }] } });
    await e.project.getState().openProject(1);
    e.s().selectOverlayTrack("ot-first");
    await e.project.getState().openProject(2);
    e.s().clearSelection();
    const chosen = e.s().addTextOverlay({ text: "CLUTCH" })!;
    // the text panel passes the row it remembers
    const passed = e.s().addTextOverlay({ text: "ROUND 2", overlayTrackId: "ot-first" })!;
    const subtitles = e.s().addSubtitleOverlays("1\n00:00:01,000 --> 00:00:02,000\nGG\n");
    expect(subtitles).toBe(1);
    const body = e.project.getState().body!;
    expect(overlaysOf(body).map((o) => o.meta?.overlay_track_id)).toEqual(["ot-other", "ot-other", "ot-other"]);
    await expectShown(body, [chosen, passed, overlaysOf(body)[2].id]);
  });
});
