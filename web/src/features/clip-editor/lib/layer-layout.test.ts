import { describe, expect, it } from "vitest";
import { blurredCopyLayout, drawBlurSurface, layerBoxStyle, layerContent, mirrorStyle, resolvedFit, type SurfaceContext } from "./layer-layout";
import { composeAt, overlaySourceTime, overlayTransitionLook } from "./composition";
import { OVERLAY_TRANSFORM_DEFAULTS } from "./project-contract";
import { looseBody, looseOverlay } from "../../../test-support/loose-body";

const resizing = [{ time_sec: 0, transform: { scale: 1 } }, { time_sec: 1, transform: { scale: 2 } }];
const moving = [{ time_sec: 0, transform: { x: 0.2 } }, { time_sec: 1, transform: { x: 0.8 } }];

describe("the fit a layer is drawn with", () => {
  it.each([
    ["inherit takes the project's fit", "inherit", "blur", [], "blur"],
    ["no fit takes the project's fit", null, "cover", [], "cover"],
    ["an unknown project fit counts as contain", "inherit", "stretch", [], "contain"],
    ["the layer's own fit wins", "fill", "blur", [], "fill"],
    ["an inherited blur on a resizing layer is drawn as fill", "inherit", "blur", resizing, "fill"],
    ["an inherited cover on a moving layer stays cover", null, "cover", moving, "cover"],
  ] as const)("%s", (_, own, project, keyframes, expected) => {
    expect(resolvedFit({ content_fit: own, keyframes: [...keyframes] }, project)).toBe(expected);
  });

  it("reads an overlay's keyframes with the overlay defaults", () => {
    // Without the overlay defaults the first keyframe's missing width would read 1 and the
    // second's 0.33, so the layer would seem to resize.
    const keyframes = [{ time_sec: 0, transform: { x: 0.1 } }, { time_sec: 1, transform: { x: 0.9, width: 0.33 } }];
    expect(resolvedFit({ content_fit: "cover", keyframes }, "contain", OVERLAY_TRANSFORM_DEFAULTS)).toBe("cover");
  });
});

describe("the blurred copy of the blur fit", () => {
  const fullFrame43 = { transform: {}, canvasWidth: 1920, canvasHeight: 1080, sourceWidth: 1440, sourceHeight: 1080, blurAmount: 24 };

  it("covers the box with a contained picture above it", () => {
    const { picture, blurred } = layerContent({ ...fullFrame43, contentFit: "blur" });
    expect(picture.viewportStyle).toMatchObject({ width: "75%", height: "100%", left: "12.5%" });
    expect(blurred?.viewportStyle).toMatchObject({ width: "100%", left: "0%" });
    expect(parseFloat(blurred!.viewportStyle.height)).toBeCloseTo(133.333, 3);
    expect(layerContent({ ...fullFrame43, contentFit: "contain" }).blurred).toBeNull();
  });

  it("blurs by the amount in output pixels, with a margin of three sigmas of edge pixels", () => {
    const { surface, surfaceStyle } = blurredCopyLayout(fullFrame43);
    // The 1920 × 1440 cover picture on a quarter-size surface; 72 output pixels of margin.
    expect(surface).toEqual({ width: 480, height: 360, marginX: 18, marginY: 18 });
    expect(surfaceStyle).toMatchObject({ left: "-3.75%", top: "-5%", width: "107.5%", height: "110%" });
    expect(parseFloat(surfaceStyle.filter.slice(5))).toBeCloseTo((24 / 1080) * 100, 6);
  });

  it("does not let the layer's scale enlarge the blur", () => {
    const half = blurredCopyLayout({ ...fullFrame43, transform: { scale: 0.5 } });
    const double = blurredCopyLayout({ ...fullFrame43, transform: { scale: 2 }, blurAmount: 200 });
    // Inside a box scaled by 0.5 the blur is written twice as large, so it shows 24 pixels.
    expect(parseFloat(half.surfaceStyle.filter.slice(5))).toBeCloseTo((48 / 1080) * 100, 6);
    // The amount is clamped to 80.
    expect(parseFloat(double.surfaceStyle.filter.slice(5))).toBeCloseTo((40 / 1080) * 100, 6);
    expect(double.surface.width).toBe(480);
  });

  it("draws the crop and stretches its outermost pixels over the margin", () => {
    const calls: number[][] = [];
    const ctx: SurfaceContext = { drawImage: (_i, ...r) => calls.push(r), clearRect: () => undefined };
    const surface = { width: 100, height: 50, marginX: 10, marginY: 5 };
    drawBlurSurface(ctx, {} as CanvasImageSource, 400, 200, { x: 0.25, y: 0, width: 0.5, height: 1 }, surface);
    expect(calls[0]).toEqual([100, 0, 200, 200, 10, 5, 100, 50]);
    // Every margin strip samples one source pixel deep at the crop's edge.
    expect(calls).toContainEqual([100, 0, 1, 200, 0, 5, 10, 50]);
    expect(calls).toContainEqual([299, 0, 1, 200, 110, 5, 10, 50]);
    expect(calls).toContainEqual([100, 199, 200, 1, 10, 55, 100, 5]);
    expect(calls).toContainEqual([299, 199, 1, 1, 110, 55, 10, 5]);
    // The picture and the strips fill the surface exactly.
    expect(calls.reduce((area, c) => area + c[6] * c[7], 0)).toBe(120 * 60);
  });
});

describe("the box", () => {
  it("applies a transition's transform around the layer's centre and keeps the mirror inside", () => {
    const style = layerBoxStyle({ x: 0.3, y: 0.6, scale: 1.5, rotation: 10 }, { prefixTransform: "scale(1.09)", opacity: 0.5 });
    expect(style).toMatchObject({ left: "30%", top: "60%", opacity: 0.5 });
    expect(style.transform).toBe("translate(-50%, -50%) scale(1.09) rotate(10deg) scale(1.5, 1.5)");
    expect(mirrorStyle(true, false).transform).toBe("scale(-1, 1)");
    expect(mirrorStyle().transform).toBeUndefined();
  });
});

describe("overlays", () => {
  const picture = (extra: Record<string, unknown> = {}) =>
    looseOverlay({ id: "p", type: "sticker", timeline_start: 1, duration: 2, asset_path: "/m/p.png", meta: { overlay_track_id: "ot1" }, ...extra });

  it.each([
    ["fade", 0.25, { opacity: expect.closeTo(0.25, 9), prefixTransform: "", clipPath: "" }],
    ["wipe_r", 0.25, { opacity: 1, clipPath: "inset(0 75% 0 0)" }],
    ["zoom", 0.5, { opacity: expect.closeTo(0.5, 9), prefixTransform: "scale(0.91)" }],
    ["flash", 0.5, { filter: "brightness(1.85)" }],
  ] as const)("an overlay entering with %s carries its look at progress %s", (type, p, expected) => {
    const body = looseBody({ tracks: [], overlays: [picture()], transitions: [{ id: "t", type, duration_sec: 0.4, from: null, to: { kind: "overlay", track_id: "ot1", id: "p" } }] });
    const [shown] = composeAt(body, 1 + 0.4 * p).overlays;
    expect(overlayTransitionLook(shown._transition_state)).toMatchObject(expected);
  });

  it("looks as it is outside a transition", () => {
    const body = looseBody({ tracks: [], overlays: [picture()] });
    expect(overlayTransitionLook(composeAt(body, 2).overlays[0]._transition_state)).toEqual({ opacity: 1, prefixTransform: "", clipPath: "", filter: "" });
  });

  it("plays a video overlay from its trim-in, a looping one round and round", () => {
    const video = looseOverlay({ id: "v", type: "webm", timeline_start: 2, duration: 5, trim_in: 1.5, meta: { duration_sec: 10 } });
    expect(overlaySourceTime(video, 3)).toBe(2.5);
    const loop = looseOverlay({ ...video, trim_in: 0, meta: { duration_sec: 1.05, is_looping_animation: true } });
    expect(overlaySourceTime(loop, 4.5)).toBeCloseTo(0.5, 9);
    expect(overlaySourceTime(picture(), 2)).toBe(1);
  });
});
