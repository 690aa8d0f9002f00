import { describe, expect, it } from "vitest";
import type { Loose } from "../../../test-support/loose-body";
import { keyframeXs, looseClip, looseOverlay } from "../../../test-support/loose-body";
import { clipsOf } from "../lib/body-utils";
import type { MediaMeta, ProjectBody, TimelineClip } from "../lib/project-body";
import { displacedPlacement } from "../lib/placement-notice";
import { normalizeProjectBody } from "../lib/project-schema";
import { sliderToZoom } from "../lib/selection-rules";
import { createEditorHistoryStore } from "./use-editor-history-store";
import { createEditorProjectStore } from "./use-editor-project-store";
import { createEditorStore } from "./use-editor-store";

const clip = (id: string, start: number, length: number, meta: MediaMeta = {}, extra: Loose<TimelineClip> = {}) =>
  looseClip({
  id,
  source_type: "file",
  file_path: `D:/m/${id}.mp4`,
  timeline_start: start,
  trim_in: 0,
  trim_out: length,
  meta: { duration_sec: 60, kind: "video", ...meta },
  ...extra,
  });

function harness(body: Loose<ProjectBody>) {
  const history = createEditorHistoryStore();
  const project = createEditorProjectStore({ history });
  project.setState({ projectId: 1, body: normalizeProjectBody({ schema_version: 3, ...body }).body });
  const store = createEditorStore({ project, history, now: () => 5 });
  const s = () => store.getState();
  const b = () => project.getState().body!;
  const track = (id: string) => {
    const found = b().tracks.find((t) => t.id === id);
    if (!found) throw new Error(`no track ${id}`);
    return { ...found, clips: clipsOf(found) };
  };
  const starts = (id: string) => track(id).clips.map((c) => [c.id, c.timeline_start]);
  return { store, project, history, s, b, track, starts };
}

const videoAudio = (videoClips: TimelineClip[], audioClips: TimelineClip[] = [], extra: Loose<ProjectBody> = {}): Loose<ProjectBody> => ({
  tracks: [
    { id: "v1", type: "video", label: "V1", clips: videoClips },
    { id: "a1", type: "audio", label: "A1", clips: audioClips },
  ],
  ...extra,
});

describe("commit path and history", () => {
  it("records one undo step per edit and one per property drag", () => {
    const h = harness(videoAudio([clip("a", 0, 2)]));
    h.s().selectClip("a");
    expect(h.s().beginPropertyEdit()).toBe(true);
    expect(h.s().beginPropertyEdit()).toBe(false);
    h.s().updateSelectedClip({ volume: 2 });
    h.s().updateSelectedClip({ volume: 3 });
    h.s().endPropertyEdit();
    expect(h.history.getState().past).toHaveLength(1);
    expect(h.project.getState().dirty).toBe(true);
    expect(h.s().undo()).toBe(true);
    expect(h.track("v1").clips[0].volume).toBeUndefined();
    expect(h.s().redo()).toBe(true);
    expect(h.track("v1").clips[0].volume).toBe(3);
  });
});

describe("selection", () => {
  const linkedBody = videoAudio(
    [clip("v", 0, 2, { linked_audio_clip_id: "au", group_id: "g" })],
    [clip("au", 0, 2, { source_clip_id: "v", linked_from_video: true, kind: "audio" })],
    { overlays: [{ id: "ov", type: "text", timeline_start: 0, duration: 2, meta: { group_id: "g" } }] },
  );

  it("selects groups and link sets together", () => {
    const h = harness(linkedBody);
    h.s().selectClip("v");
    expect([...h.s().selectedClipIds].sort()).toEqual(["au", "ov", "v"]);
    h.s().selectClip("au", "a1");
    expect(h.s().selectedClipIds).toContain("v");
    expect(h.s().selectedTrackId).toBe("a1");
  });

  it("toggling off the primary makes the last remaining id primary", () => {
    const h = harness(videoAudio([clip("a", 0, 1), clip("b", 1, 1), clip("c", 2, 1)]));
    h.s().selectClipIds(["a", "b", "c"], "c");
    h.s().toggleClipSelection("c");
    expect(h.s()).toMatchObject({ selectedClipIds: ["a", "b"], selectedClipId: "b" });
  });

  it("selects from the playhead and relative to a clip", () => {
    const h = harness(videoAudio([clip("a", 0, 2), clip("b", 2, 2), clip("c", 4, 2)]));
    h.s().setPlayhead(2);
    expect(h.s().selectTimelineItemsFromPlayhead("right")).toBe(true);
    expect(h.s().selectedClipIds).toEqual(["b", "c"]);
    expect(h.s().selectTimelineItemsRelativeToClip("b", "left")).toBe(true);
    expect(h.s().selectedClipIds).toEqual(["a", "b"]);
    h.s().setPlayhead(10);
    expect(h.s().selectTimelineItemsFromPlayhead("right")).toBe(false);
    expect(h.s().selectedClipIds).toEqual([]);
  });

  it("the zoom slider midpoint is the geometric mean of the limits", () => {
    expect(sliderToZoom(50)).toBeCloseTo(Math.sqrt(0.04 * 8), 6);
  });
});

describe("tracks, markers and links", () => {
  it("renames tracks with collapsed blanks and refuses removing the last track of a kind", () => {
    const h = harness(videoAudio([clip("a", 0, 2)]));
    expect(h.s().renameTrack("v1", "  Main   cam ")).toBe(true);
    expect(h.track("v1").name).toBe("Main cam");
    expect(h.s().renameTrack("v1", "   ")).toBe(true);
    expect(h.track("v1").name).toBeNull();
    expect(h.s().canRemoveTrack("a1")).toBe(false);
    const id = h.s().addAudioTrack("a1")!;
    expect(h.b().tracks.map((t) => t.label)).toEqual(["V1", "A1", "A2"]);
    expect(h.s().removeTrack(id)).toBe(true);
  });

  it("markers are added, updated without no-op history and navigated", () => {
    const h = harness(videoAudio([]));
    h.s().setPlayhead(3);
    const id = h.s().addMarkerAtPlayhead()!;
    expect(id).toMatch(/^mk-[0-9a-f]{12}$/);
    expect(h.s().updateMarker(id, { color: "orange", label: "x".repeat(90) })).toBe(true);
    expect(h.b().markers[0]).toMatchObject({ color: "#f59e0b", label: "x".repeat(80) });
    const steps = h.history.getState().past.length;
    expect(h.s().updateMarker(id, { time_sec: 3.00001 })).toBe(false);
    expect(h.history.getState().past).toHaveLength(steps);
    h.s().setPlayhead(0);
    expect(h.s().jumpToNextMarker()).toBe(true);
    expect(h.s().playheadSec).toBe(3);
    h.s().setPlayhead(3.1);
    expect(h.s().deleteMarkerNearPlayhead()).toBe(true);
    expect(h.b().markers).toEqual([]);
  });

  it("links a video and an audio clip and refuses other pairs", () => {
    const h = harness(videoAudio([clip("v", 0, 2)], [clip("au", 0, 2, { kind: "audio" })]));
    h.s().selectClipIds(["v"]);
    expect(h.s().linkSelectedClips()).toEqual({ ok: false, reason: "requires_video_audio_pair" });
    h.s().selectClipIds(["v", "au"], "v");
    expect(h.s().linkSelectedClips()).toEqual({ ok: true });
    expect(h.track("v1").clips[0]).toMatchObject({ muted: true, meta: { linked_audio_clip_id: "au" } });
    expect(h.s().linkSelectedClips()).toEqual({ ok: false, reason: "already_linked" });
    expect(h.s().unlinkSelectedClips()).toEqual({ ok: true });
    expect(h.track("a1").clips[0].meta?.source_clip_id).toBeUndefined();
  });

  it("colour applied to an overlay row changes only overlays of that row", () => {
    const ov = (id: string, row: string) => looseOverlay({ id, type: "sticker", timeline_start: 0, duration: 2, meta: { overlay_track_id: row } });
    const h = harness({ ...videoAudio([clip("a", 0, 2)]), overlays: [ov("o1", "ot1"), ov("o2", "ot1"), ov("o3", "ot-2")], overlay_tracks: [{ id: "ot1" }, { id: "ot-2" }] });
    h.s().selectOverlay("o1");
    expect(h.s().applySelectedColorToScope("track", { brightness: 20, filter_preset: "none" })).toBe(true);
    const colors = h.b().overlays.map((o) => o.color ?? null);
    expect(colors).toEqual([
      { brightness: 20, contrast: 0, saturation: 0, filter_preset: null },
      { brightness: 20, contrast: 0, saturation: 0, filter_preset: null },
      null,
    ]);
    expect(h.track("v1").clips[0].color).toBeUndefined();
    expect(h.s().canApplySelectedColorToScope("track", { brightness: 20 })).toBe(false);
  });

  it("a transition duration on a clip without transitions creates an entering fade", () => {
    const h = harness(videoAudio([clip("a", 0, 2)]));
    h.s().selectClip("a");
    expect(h.s().updateSelectedTransitionDuration("in", 1)).toBe(true);
    expect(h.b().transitions).toMatchObject([{ type: "fade", duration_sec: 1, from: null, to: { kind: "clip", id: "a", track_id: "v1" } }]);
  });

  it("a transition type sets both edges of the clip: the cut to its neighbour and its free edge", () => {
    const h = harness(videoAudio([clip("a", 0, 2), clip("b", 2, 2)]));
    h.s().selectClip("a");
    expect(h.s().updateSelectedTransitionType("dip")).toBe(true);
    const ref = (id: string) => ({ kind: "clip", id, track_id: "v1" });
    expect(h.b().transitions).toHaveLength(2);
    expect(h.b().transitions).toEqual(expect.arrayContaining([
      expect.objectContaining({ type: "dip", duration_sec: 0.4, from: null, to: ref("a") }),
      expect.objectContaining({ type: "dip", duration_sec: 0.4, from: ref("a"), to: ref("b") }),
    ]));
  });
});

describe("timeline edits", () => {
  const recording = (id: number, raw: Record<string, unknown>) => ({ mediaKind: "recorded" as const, id, duration: 4, _raw: raw });

  it("the playhead trims take a video clip's linked sound along; a drag trims only its own clip", () => {
    const linked = () => harness(videoAudio(
      [clip("v", 0, 4, { linked_audio_clip_id: "au" })],
      [clip("au", 0, 4, { source_clip_id: "v", linked_from_video: true, kind: "audio" })],
    ));
    const span = (h: ReturnType<typeof harness>, track: string) => {
      const c = h.track(track).clips[0];
      return [c.timeline_start, c.trim_in, c.trim_out];
    };
    const h = linked();
    h.s().selectClip("v");
    h.s().setPlayhead(3);
    expect(h.s().trimSelectedEndToPlayhead()).toBe(true);
    h.s().setPlayhead(1);
    expect(h.s().trimSelectedStartToPlayhead()).toBe(true);
    expect(span(h, "v1")).toEqual([1, 1, 3]);
    expect(span(h, "a1")).toEqual([1, 1, 3]);

    const dragged = linked();
    expect(dragged.s().trimClipRight("v", "v1", 2.5)).toBe(true);
    expect(span(dragged, "v1")).toEqual([0, 0, 2.5]);
    expect(span(dragged, "a1")).toEqual([0, 0, 4]);
  });

  it("adds a recording's sound as a linked audio clip only when it has sound", () => {
    const h = harness(videoAudio([]));
    expect(h.s().addMediaAtTime(recording(7, { has_audio: false, output_path: "D:/r/7.mp4" }), "v1", 0)).toBe(true);
    expect(h.track("a1").clips).toHaveLength(0);
    expect(h.s().addMediaAtTime(recording(8, { output_path: "D:/r/8.mp4", map_name: "de_dust2", player_name: "p" }), "v1", 10)).toBe(true);
    const audio = h.track("a1").clips[0];
    expect(audio).toMatchObject({ file_path: "D:/r/8.mp4", timeline_start: 10, muted: false, meta: { kind: "audio", linked_from_video: true, name: "dust2 · p Audio" } });
    const video = h.track("v1").clips.find((c) => c.source_id === 8);
    expect(video?.meta?.linked_audio_clip_id).toBe(audio.id);
    expect(h.s().selectedClipIds).toEqual([video?.id, audio.id]);
  });

  it("music added at a busy playhead goes to the track's end, which is said; at a free one nothing is", () => {
    const song = { mediaKind: "asset" as const, id: 4, kind: "audio", path: "D:/m/song.mp3", duration_sec: 30 };
    const h = harness(videoAudio([], [clip("voice", 0, 44.96, { kind: "audio" })]));
    expect(h.s().addFromMediaBin(song)).toBe(true);
    expect(displacedPlacement(h.b(), h.s().selectedClipId, 0)).toEqual({ track: "A1", start: 44.96 });
    h.s().setPlayhead(100);
    expect(h.s().addFromMediaBin(song)).toBe(true);
    expect(displacedPlacement(h.b(), h.s().selectedClipId, 100)).toBeNull();
  });

  it("media placed where the track is busy goes to its end, or to a new track when asked", () => {
    const asset = { mediaKind: "asset" as const, id: 3, kind: "video", path: "D:/a.mp4", duration_sec: 2 };
    const h = harness(videoAudio([clip("a", 0, 5)]));
    h.s().addMediaAtTime(asset, "v1", 1);
    expect(h.starts("v1").map((e: unknown[]) => e[1])).toEqual([0, 5]);
    h.s().addMediaAtTime(asset, "v1", 1, { createNewTrack: true });
    expect(h.b().tracks.filter((t) => t.type === "video")).toHaveLength(2);
    expect(h.b().tracks[1]?.clips?.[0]?.timeline_start).toBe(1);
  });

  it("snaps a moved clip to a neighbour's end within 0.12 s", () => {
    const h = harness(videoAudio([clip("a", 0, 2), clip("b", 5, 1)]));
    h.s().moveClipToTime("b", "v1", 2.05);
    expect(h.starts("v1")).toEqual([["a", 0], ["b", 2]]);
    h.s().moveClipToTime("b", "v1", 2.15);
    expect(h.starts("v1")).toEqual([["a", 0], ["b", 2.15]]);
  });

  it("ripple delete closes the gap", () => {
    const h = harness(videoAudio([clip("a", 0, 2), clip("b", 2, 2), clip("c", 4, 2)]));
    h.s().selectClip("b");
    expect(h.s().rippleDeleteSelected()).toBe(true);
    expect(h.starts("v1")).toEqual([["a", 0], ["c", 2]]);
  });

  it("insert-paste pushes later clips at a gap and uses a new track inside a clip", () => {
    const h = harness(videoAudio([clip("a", 0, 3), clip("b", 6, 2)]));
    h.s().selectClip("a");
    h.s().copySelected();
    h.s().setPlayhead(4);
    expect(h.s().insertPasteClipboard()).toBe(true);
    expect(h.starts("v1").map((e: unknown[]) => e[1])).toEqual([0, 4, 9]);
    h.s().selectTrack("v1");
    h.s().setPlayhead(1);
    h.s().insertPasteClipboard();
    expect(h.b().tracks.filter((t) => t.type === "video").map((t) => clipsOf(t).length)).toEqual([3, 1]);
  });

  it("refuses to split a linked pair when one side cannot split, and slips only without a ramp", () => {
    const h = harness(
      videoAudio([clip("v", 0, 4, { linked_audio_clip_id: "au" })], [clip("au", 0, 1, { source_clip_id: "v", linked_from_video: true, kind: "audio" })]),
    );
    h.s().selectClip("v");
    h.s().setPlayhead(2);
    expect(h.s().splitAtPlayhead()).toBe(false);
    h.s().setPlayhead(0.5);
    expect(h.s().splitAtPlayhead()).toBe(true);
    const [v1, v2] = h.track("v1").clips;
    const [a1, a2] = h.track("a1").clips;
    expect(v1?.meta?.linked_audio_clip_id).toBe(a1?.id);
    expect(v2?.meta?.linked_audio_clip_id).toBe(a2?.id);
    expect(a2?.meta?.source_clip_id).toBe(v2?.id);

    const ramp = harness(videoAudio([clip("r", 0, 4, {}, { speed_keyframes: [{ source_sec: 0, speed: 1 }, { source_sec: 2, speed: 2 }] })]));
    ramp.s().selectClip("r");
    expect(ramp.s().canSlipSelectedBy(1)).toBe(false);
    const plain = harness(videoAudio([clip("p", 0, 4)]));
    plain.s().selectClip("p");
    expect(plain.s().slipSelectedBy(1)).toBe(true);
    expect(plain.track("v1").clips[0]).toMatchObject({ trim_in: 1, trim_out: 5 });
  });

  it("drag moves refuse collisions and carry linked partners", () => {
    const h = harness(
      videoAudio(
        [clip("v", 0, 2, { linked_audio_clip_id: "au" }), clip("w", 3, 2)],
        [clip("au", 0, 2, { source_clip_id: "v", linked_from_video: true, kind: "audio" })],
      ),
    );
    expect(h.s().moveTrackClipByDrag({ clipId: "v", fromTrackId: "v1", toTrackId: "v1", newStart: 2.5 })).toEqual({ ok: false, reason: "track_collision" });
    expect(h.s().moveTrackClipByDrag({ clipId: "v", fromTrackId: "v1", toTrackId: "a1", newStart: 1 })).toEqual({ ok: false, reason: "track_type_mismatch" });
    expect(h.s().moveTrackClipByDrag({ clipId: "v", fromTrackId: "v1", toTrackId: "v1", newStart: 6 })).toEqual({ ok: true });
    expect(h.starts("v1")).toEqual([["w", 3], ["v", 6]]);
    expect(h.starts("a1")).toEqual([["au", 6]]);
  });

  it("subtitle cues become text overlays", () => {
    const h = harness(videoAudio([]));
    const srt = "\uFEFF1\r\n00:01,500 --> 00:03\r\n<b>Hello</b>\r\n\r\n2\r\n00:05 --> 00:04\r\nBackwards\r\n\r\n3\r\n00:61 --> 00:62\r\nBad\r\n";
    expect(h.s().addSubtitleOverlays(srt)).toBe(1);
    expect(h.b().overlays[0]).toMatchObject({ timeline_start: 1.5, duration: 1.5, text: { content: "Hello", font_size: 42 }, meta: { subtitle: true, subtitle_index: 1 } });
  });

  it("cuts away the left side and refuses it at the start", () => {
    const h = harness(videoAudio([clip("a", 0, 2), clip("b", 2, 4)]));
    expect(h.s().deleteTimelineSide("left")).toBe(false);
    h.s().setPlayhead(3);
    expect(h.s().deleteTimelineSide("left")).toBe(true);
    expect(h.track("v1").clips.map((c) => [c.id, c.timeline_start, c.trim_in])).toEqual([["b", 0, 1]]);
    const kf = harness(videoAudio([clip("k", 2, 4, {}, { keyframes: [{ time_sec: 0, transform: { x: 0 } }, { time_sec: 4, transform: { x: 1 } }] })]));
    kf.s().setPlayhead(4);
    kf.s().deleteTimelineSide("left");
    expect(keyframeXs(kf.track("v1").clips[0]!)).toEqual([
      [0, 0.5],
      [2, 1],
    ]);
    expect(h.s().playheadSec).toBe(0);
  });
});
