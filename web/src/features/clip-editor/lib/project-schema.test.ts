import { describe, expect, it } from "vitest";
import { createTemplateBody, normalizeProjectBody, SniplineProjectCompatibilityError } from "./project-schema";
import { clipsOf } from "./body-utils";

const refusal = (body: unknown) => {
  try {
    normalizeProjectBody(body);
  } catch (error) {
    expect(error).toBeInstanceOf(SniplineProjectCompatibilityError);
    const e = error as SniplineProjectCompatibilityError;
    return { name: e.name, code: e.code, message: e.message };
  }
  throw new Error("body was accepted");
};

describe("project body normalisation", () => {
  it("turns a missing body into the empty default project", () => {
    const { body, changed } = normalizeProjectBody(null);
    expect(changed).toBe(true);
    expect(body.tracks.map((t) => [t.id, t.label, clipsOf(t).length])).toEqual([
      ["v1", "V1", 0],
      ["a1", "A1", 0],
    ]);
    expect(body.output).toMatchObject({ width: 1920, height: 1080, fps: 60, filename: "snipline_export.mp4", range_end_sec: null });
    expect(body).toMatchObject({ overlays: [], markers: [], transitions: [], transition_model_version: 1, audio: { master_volume: 1 } });
  });

  it.each([
    [{ schema_version: "3" }, "SNIPLINE_PROJECT_VERSION_UNSUPPORTED", "Snipline project schema 3 is unsupported; schema 3 is required"],
    [{}, "SNIPLINE_PROJECT_VERSION_UNSUPPORTED", "Snipline project schema undefined is unsupported; schema 3 is required"],
    [[], "SNIPLINE_PROJECT_INVALID", "Snipline project body must be an object"],
    [
      { schema_version: 3, output: { delivery_fps: 60 }, tracks: [{ clips: [{}, { canvas_fit: null }] }], overlays: [{ text: { anim_in: "x" }, fade_in_sec: 1 }] },
      "SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED",
      "Retired Snipline project fields are not supported: output.delivery_fps, overlays[0].fade_in_sec, overlays[0].text.anim_in, tracks[0].clips[1].canvas_fit",
    ],
  ])("refuses %j", (body, code, message) => {
    expect(refusal(body)).toEqual({ name: "SniplineProjectCompatibilityError", code, message });
  });

  it("repairs output fields in place", () => {
    const { body } = normalizeProjectBody({
      schema_version: 3,
      output: { fps: 59.94, width: 100, height: 99999, background_color: " #ABC ", encoder: "x", sharpen_amount: "0.5", range_start_sec: -2, range_end_sec: "keep" },
    });
    expect(body.output).toMatchObject({ fps: 60, width: 320, height: 4320, background_color: "#aabbcc", encoder: "auto", sharpen_amount: 0.3, range_start_sec: 0, range_end_sec: "keep" });
    expect(normalizeProjectBody({ schema_version: 3, output: { background_color: "red" } }).body.output.background_color).toBe("#000000");
  });

  it("orders tracks by kind and relabels duplicate video labels", () => {
    const { body } = normalizeProjectBody({
      schema_version: 3,
      tracks: [
        { id: "a1", type: "audio", label: "A1", clips: [] },
        { id: "v1", type: "video", label: "V1", clips: [] },
        { id: "x", type: "subtitle", clips: [] },
        { id: "v2", type: "video", label: "V1", clips: [] },
      ],
    });
    expect(body.tracks.map((t: { id: string; label?: string }) => `${t.id}:${t.label ?? ""}`)).toEqual(["v1:V1", "v2:V2", "a1:A1", "x:"]);
  });

  it("normalises markers, crops and the master volume", () => {
    const { body, changed } = normalizeProjectBody({
      schema_version: 3,
      markers: [
        { id: "b", time_sec: 5, color: "orange" },
        { id: "a", time_sec: "x", label: 7, color: "#123456" },
      ],
      tracks: [{ id: "v1", type: "video", label: "V1", clips: [{ id: "c", crop: { x: 0.9, width: 0.5 } }] }],
      audio: { master_volume: 9 },
    });
    expect(changed).toBe(true);
    expect(body.markers).toEqual([
      { id: "a", time_sec: 0, label: "7", color: "#123456" },
      { id: "b", time_sec: 5, label: "", color: "#f59e0b" },
    ]);
    expect(clipsOf(body.tracks[0])[0].crop).toEqual({ x: 0.5, y: 0, width: 0.5, height: 1 });
    expect(body.audio.master_volume).toBe(2);
  });

  it.each([
    ["a row that was removed", [{ id: "ot1", label: "文字轨1" }, { id: "ot-keep", label: "文字轨2" }], "ot-gone", "ot1"],
    ["the default row where only later rows exist", [{ id: "ot-only", label: "文字轨1" }], undefined, "ot-only"],
  ])("moves an overlay naming %s onto an existing row, with its transition", (_name, rows, named, row) => {
    const { body, changed } = normalizeProjectBody({
      schema_version: 3,
      overlay_tracks: rows,
      overlays: [
        { id: "t1", type: "text", timeline_start: 1, duration: 2, meta: named ? { kind: "text", overlay_track_id: named } : { kind: "text" } },
        { id: "t2", type: "text", timeline_start: 5, duration: 2, meta: { kind: "text", overlay_track_id: rows[0].id } },
      ],
      transitions: [{ id: "tr", type: "fade", duration_sec: 0.5, from: null, to: { kind: "overlay", track_id: named, id: "t1" } }],
    });
    expect(changed).toBe(true);
    expect(body.overlays.map((o) => o.meta?.overlay_track_id)).toEqual([row, rows[0].id]);
    expect(body.transitions).toMatchObject([{ id: "tr", to: { kind: "overlay", track_id: row, id: "t1" } }]);
  });

  it("reports an already normal body as unchanged", () => {
    const once = normalizeProjectBody(createTemplateBody("review-multicam")).body;
    expect(normalizeProjectBody(once).changed).toBe(false);
  });

  it("builds template bodies", () => {
    const shorts = createTemplateBody("shorts-9x16");
    expect(shorts.output).toMatchObject({ width: 1080, height: 1920, canvas_fit: "cover" });
    expect(createTemplateBody("review-multicam").tracks.map((t: { id: string }) => t.id)).toEqual(["v1", "v2", "a1", "a2"]);
  });
});
