import { describe, expect, it } from "vitest";
import { droppedLineToPath, droppedPaths, normalizeAsset, normalizeRecording, recordingsView, relinkFits, rewriteReferences, usedAssetIds, voiceoverFileName } from "./media-records";
import { looseBody } from "../../../test-support/loose-body";
import { clipsOf } from "./body-utils";

describe("asset and recording records", () => {
  it("fills asset defaults and reads availability", () => {
    const a = normalizeAsset({ id: 3, file_path: "D:/a.mp4", audio_codec_name: "aac", fps: 0 })!;
    expect(a).toMatchObject({ name: "asset-3", kind: "file", origin_type: "local_file", source_available: true, has_audio: true, preview_proxy_version: "source", path: "D:/a.mp4" });
    expect(a.fps).toBeUndefined();
    expect(normalizeAsset({ id: 4, source_status: "changed" })!.source_available).toBe(false);
    expect(normalizeAsset({ name: "no id" })).toBeNull();
  });

  it.each([
    [{ id: 1, category: "FAIL", map_name: "de_nuke", round: 7, player_name: "Kite" }, "下饭 · nuke · R7 · Kite"],
    [{ id: 2, category: "odd", output_path: "D:\\Rec\\clip_2.mp4" }, "clip_2"],
    [{ id: 3, category: "odd", demo_filename: "final.dem" }, "final"],
    [{ id: 4, category: "odd" }, "Clip #4"],
  ])("titles recording %#", (raw, title) => {
    expect(normalizeRecording(raw)!.title).toBe(title);
  });

  it("keeps at most eight trimmed tags and drops entries without a finite id", () => {
    expect(normalizeRecording({ id: 1, context_tags: [" a ", "", "b", "c", "d", "e", "f", "g", "h", "i"] })!.tags).toEqual(["a", "b", "c", "d", "e", "f", "g", "h"]);
    expect(normalizeRecording({ id: "x" })).toBeNull();
  });

  it("shows a registered recording once, in place of the recording it came from", () => {
    const asset = normalizeAsset({ id: 90, origin_type: "quorvis_recording", origin_ref: 5, origin_metadata: { map_name: "de_mirage", category: "highlight" }, file_path: "D:/r5.mp4", kind: "video" })!;
    const list = recordingsView([asset], [normalizeRecording({ id: 5, map_name: "de_mirage" })!, normalizeRecording({ id: 6 })!], "all", "");
    expect(list.map((r) => [r.mediaKind, r.recordingId ?? r.id])).toEqual([
      ["asset", 5],
      ["recorded", 6],
    ]);
    expect(recordingsView([asset], [], "all", "MIRAGE")).toHaveLength(1);
  });

  it("collects the asset ids a body uses", () => {
    const body = looseBody({ tracks: [{ clips: [{ meta: { asset_id: 4 } }, { meta: { asset_id: -1 } }] }], overlays: [{ meta: { asset_id: "7" } }], audio: { bgm: { asset_id: 9 } } });
    expect([...usedAssetIds(body)].sort()).toEqual([4, 7, 9]);
  });
});

describe("dropped paths", () => {
  it.each([
    ["file:///C:/Clips/my%20clip.mp4", "C:\\Clips\\my clip.mp4"],
    ["file://nas/share/a.mp4", "\\\\nas\\share\\a.mp4"],
    ["file://localhost/D:/x.mp3", "D:\\x.mp3"],
    ["file:///home/me/My%20Clips/a.mp4", "/home/me/My Clips/a.mp4"],
    ["D:\\Music\\a.mp3", "D:\\Music\\a.mp3"],
    ["\\\\srv\\a.mp4", "\\\\srv\\a.mp4"],
    ["# comment", null],
    ["https://example.test/a.mp4", null],
    ["file:///C:/bad%E0%A4%A.mp4", null],
  ])("%s", (line, path) => {
    expect(droppedLineToPath(line)).toBe(path);
  });

  it("joins file paths and both text lists without repeats", () => {
    expect(droppedPaths(["C:\\Clips\\my clip.mp4", 5], "file:///C:/Clips/my%20clip.mp4\r\n#x", "C:\\b.mp4")).toEqual(["C:\\Clips\\my clip.mp4", "C:\\b.mp4"]);
  });
});

describe("relink", () => {
  const asset = (over: Record<string, unknown>) => normalizeAsset({ id: 50, name: "new.mp4", kind: "video", file_path: "E:/new.mp4", duration_sec: 10, ...over })!;

  it.each([
    ["font", "video", false],
    ["font", "font", true],
    ["bgm", "audio", true],
    ["overlay", "webm", true],
    ["overlay", "audio", false],
    ["recording", "image", false],
    ["other", "image", true],
  ])("a %s reference takes a %s asset: %s", (ref, kind, fits) => {
    expect(relinkFits(ref, asset({ kind }))).toBe(fits);
  });

  it("moves clips onto the new file and clamps their trims to its length", () => {
    const body = looseBody({ tracks: [{ id: "v1", type: "video", clips: [{ id: "c", source_type: "file", file_path: "D:\\Old\\A.mp4", trim_in: 12, trim_out: 14, meta: { name: "A.mp4" } }] }] });
    const next = rewriteReferences(body, { kind: "video", path: "d:/old/a.mp4" }, asset({}))!;
    expect(clipsOf(next.tracks[0])[0]).toMatchObject({ source_type: "file", source_id: null, file_path: "E:/new.mp4", trim_in: 9.95, trim_out: 10, meta: { asset_id: 50, name: "new.mp4", duration_sec: 10 } });
    expect(clipsOf(body.tracks[0])[0].trim_in).toBe(12);
  });

  it("rewrites recordings by source id, fonts and the background music, and reports no match", () => {
    const body = looseBody({
      tracks: [{ id: "v1", type: "video", clips: [{ id: "c", source_type: "recorded_clip", source_id: 5, trim_in: 0, trim_out: 3 }] }],
      overlays: [{ id: "o", type: "text", text: { font_file: "D:/f.ttf" } }],
      audio: { bgm: { path: "D:/f.ttf", name: "x" } },
    });
    expect(clipsOf(rewriteReferences(body, { kind: "recording", path: "", sourceId: 5 }, asset({}))!.tracks[0])[0].source_type).toBe("file");
    const font = rewriteReferences(body, { kind: "font", path: "D:/F.TTF" }, asset({ name: "Bold.ttf", kind: "font" }))!;
    expect(font.overlays[0].text).toEqual({ font_file: "E:/new.mp4", font_family: "Bold" });
    expect(font.audio.bgm).toMatchObject({ path: "E:/new.mp4", asset_id: 50 });
    expect(rewriteReferences(body, { kind: "video", path: "Z:/none.mp4" }, asset({}))).toBeNull();
  });

  it("names a voice-over after the time and the recorder's type", () => {
    const now = new Date("2026-12-19T10:11:12.345Z");
    expect(voiceoverFileName(now, "audio/ogg;codecs=opus")).toBe("voiceover-2026-12-19T10-11-12-345Z.ogg");
    expect(voiceoverFileName(now, "audio/webm")).toBe("voiceover-2026-12-19T10-11-12-345Z.webm");
  });
});
