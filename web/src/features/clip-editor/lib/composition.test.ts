import { describe, expect, it } from "vitest";
import { audioItemsAt, clipAudioGain, clipFrameAt, composeAt, contentLayout, effectiveFit, pairedTransitionEffect, transitionEffect } from "./composition";
import { looseBody, looseClip } from "../../../test-support/loose-body";

const clip = (id: string, start: number, length: number, extra: Record<string, unknown> = {}) =>
  looseClip({
    id,
    source_type: "file",
    file_path: `D:/${id}.mp4`,
    timeline_start: start,
    trim_in: 0,
    trim_out: length,
    meta: { duration_sec: 60 },
    ...extra,
  });

describe("layers", () => {
  it("V1 is the main layer above V2", () => {
    const body = looseBody({ tracks: [{ id: "v1", type: "video", clips: [clip("top", 0, 4)] }, { id: "v2", type: "video", clips: [clip("under", 0, 4)] }], overlays: [] });
    const c = composeAt(body, 1);
    expect(c.top?.clip.id).toBe("top");
    expect(c.underlay?.clip.id).toBe("under");
    expect(c.baseVideoTrackId).toBe("v2");
  });

  it("a reversed clip runs its source backwards", () => {
    expect(clipFrameAt(clip("r", 0, 6, { trim_in: 2, reverse: true }), 0.5)?.sourceTime).toBe(5.5);
  });

  it("a fade between adjacent clips shows the outgoing clip on top with its companion", () => {
    const body = looseBody({
      tracks: [{ id: "v1", type: "video", clips: [clip("a", 0, 2), clip("b", 2, 2)] }],
      overlays: [],
      transitions: [{ id: "t", type: "fade", duration_sec: 0.4, from: { kind: "clip", track_id: "v1", id: "a" }, to: { kind: "clip", track_id: "v1", id: "b" } }],
    });
    const c = composeAt(body, 1.9);
    expect(c.top?.clip.id).toBe("a");
    expect(c.transitionCompanion?.clip.id).toBe("b");
    expect(c.transitionKernel).toBe("canvas");
    expect(c.nodeTransition).toMatchObject({ role: "from", progress: expect.closeTo(0.25, 9), stack: "upper" });
    expect(pairedTransitionEffect("fade", 0.25, { mainRole: "from" }).mainOpacity).toBe(0.75);
    expect(c.transitionCompanion?.freezePlayback).toBe(true);
  });
});

describe("audio", () => {
  const body = (solo: boolean) =>
    looseBody({
      tracks: [
        { id: "a1", type: "audio", clips: [clip("x", 0, 4)] },
        { id: "a2", type: "audio", solo, clips: [clip("y", 0, 4)] },
      ],
      audio: { master_volume: 1, bgm: { path: "D:/bgm.mp3", asset_id: 5, ducking_enabled: true } },
    });

  it("solo silences the other tracks and the music bed", () => {
    expect(audioItemsAt(body(true), 1).map((i) => i.id)).toEqual(["y"]);
  });

  it("ducks the music bed under audible clips", () => {
    const items = audioItemsAt(body(false), 1);
    expect(items.map((i) => [i.id, i.volume])).toEqual([
      ["x", 1],
      ["y", 1],
      ["project-bgm", 0.35],
    ]);
  });

  it("fades multiply into the gain", () => {
    expect(clipAudioGain({ clip: looseClip({ volume: 1, fade_in_sec: 1 }), localTime: 0.5, visibleDuration: 4 })).toEqual({ muted: false, volume: 0.5 });
    expect(clipAudioGain({ clip: looseClip({ volume: 1, fade_out_sec: 2 }), localTime: 4, visibleDuration: 4 })).toEqual({ muted: true, volume: 0 });
    expect(clipAudioGain({ clip: looseClip({ muted: true }), localTime: 1, visibleDuration: 4 })).toEqual({ muted: true, volume: 0 });
  });
});

describe("effects and layout", () => {
  it.each([
    ["fade", "from", 0.25, { mainOpacity: 0.75 }],
    ["wipe_l", "to", 0.25, { mainClipPath: "inset(0 0 0 75%)" }],
    ["slide_up", "from", 0.5, { mainTransform: "translateY(-50%)" }],
    ["zoom", "to", 0.5, { mainTransform: "scale(0.91)", mainOpacity: 0.5 }],
    ["dip", "from", 0.5, { materialFilter: "brightness(0.05)" }],
  ] as const)("%s %s at %s", (type, role, p, expected) => {
    expect(transitionEffect(type, role, p)).toMatchObject(expected);
  });

  it("a lower boundary layer gets no effect", () => {
    expect(transitionEffect("fade", "from", 0.5, { mode: "boundary", stack: "lower" }).mainOpacity).toBe(1);
  });

  it("contains a wide source in a square box and places the crop", () => {
    const { viewportStyle, mediaStyle } = contentLayout({ transform: { width: 0.5625, height: 1 }, crop: { x: 0.25, y: 0, width: 0.5, height: 1 }, contentFit: "contain", canvasWidth: 1920, canvasHeight: 1080, sourceWidth: 1920, sourceHeight: 1080 });
    expect(viewportStyle.height).toBe("100%");
    expect(parseFloat(viewportStyle.width)).toBeCloseTo(88.889, 3);
    expect(parseFloat(viewportStyle.left)).toBeCloseTo(5.556, 3);
    expect(mediaStyle).toMatchObject({ left: "-50%", width: "200%" });
  });

  it("cover is drawn as fill only when keyframes resize the item", () => {
    const moves = looseClip({ keyframes: [{ transform: { x: 0 } }, { transform: { x: 1 } }] });
    const scales = looseClip({ keyframes: [{ transform: { scale: 1 } }, { transform: { scale: 2 } }] });
    expect(effectiveFit(moves, "cover")).toBe("cover");
    expect(effectiveFit(scales, "cover")).toBe("fill");
  });
});

describe("text fonts", () => {
  it("uses a project font asset when named, else the contract's face for the weight", async () => {
    const { textFontChoice } = await import("./text-fonts");
    expect(textFontChoice({ font_family: "Microsoft YaHei", font_weight: 200 })).toMatchObject({ family: "SniplineBuiltinFont_msyhl_ttc", weight: 200 });
    expect(textFontChoice({ font_family: "Noto Sans SC", font_weight: 1200 })).toMatchObject({ family: "SniplineBuiltinFont_NotoSansSC_Bold_ttf", weight: 900 });
    expect(textFontChoice({ font_family: "Unknown", font_file: "team.ttf" }, { "team.ttf": { family: "Team", url: "/f/team.ttf" } })).toEqual({ family: "Team", url: "/f/team.ttf", weight: 700 });
  });
});
