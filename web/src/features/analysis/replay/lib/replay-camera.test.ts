import { describe, expect, it } from "vitest";
import { pickRound } from "../hooks/use-replay-round";
import { MAX_ZOOM, fitCamera, nextCameraView, zoomAround, type ContentBox } from "./replay-camera";

const BOX: ContentBox = { x: 0, y: 0, w: 1024, h: 1024 };
const none = () => null;

describe("replay camera", () => {
  it("settles: an unchanged map, size and box give back the same view", () => {
    const first = nextCameraView(null, { map: "de_mirage", w: 500, h: 400, box: BOX }, none);
    expect(first.camera).toEqual(fitCamera(500, 400, BOX));
    // a box equal by value (a new transform object) is no change either
    expect(nextCameraView(first, { map: "de_mirage", w: 500, h: 400, box: { ...BOX } }, none)).toBe(first);
  });

  it("refits at zoom 1 and rescales a zoomed camera when the panel size changes", () => {
    const fitted = nextCameraView(null, { map: "de_mirage", w: 500, h: 500, box: BOX }, none);
    expect(nextCameraView(fitted, { map: "de_mirage", w: 1000, h: 1000, box: BOX }, none).camera).toEqual(fitCamera(1000, 1000, BOX));
    const zoomed = { ...fitted, camera: zoomAround(fitted.camera, 250, 250, true) };
    const grown = nextCameraView(zoomed, { map: "de_mirage", w: 1000, h: 1000, box: BOX }, none).camera;
    expect(grown.userZoom).toBeCloseTo(1.15);
    expect(grown.fitScale).toBeCloseTo(fitCamera(1000, 1000, BOX).fitScale);
    expect(grown.offsetX).toBeCloseTo(zoomed.camera.offsetX * 2);
  });

  it("adopts the map's remembered camera on a map change, at the new fit scale", () => {
    const stored = { fitScale: 0.5, userZoom: 9, offsetX: 20, offsetY: 10 };
    const view = nextCameraView(null, { map: "de_nuke", w: 1024 / 0.88, h: 1024 / 0.88, box: BOX }, (m) => (m === "de_nuke" ? stored : null));
    expect(view.camera.fitScale).toBeCloseTo(1);
    expect(view.camera.userZoom).toBe(MAX_ZOOM);
    expect(view.camera.offsetX).toBeCloseTo(40);
    expect(view.camera.offsetY).toBeCloseTo(20);
  });

  it("leaves the camera unchanged when zooming in at the maximum zoom", () => {
    const c = { fitScale: 1, userZoom: MAX_ZOOM, offsetX: 3, offsetY: 4 };
    expect(zoomAround(c, 100, 100, true)).toBe(c);
  });
});

describe("replay round pick", () => {
  const rounds = [{ round_number: 1 }, { round_number: 2 }, { round_number: 7 }];
  it.each([
    [7, 2, 7],
    [99, 2, 2],
    [null, 7, 7],
    [null, 99, 1],
    [null, null, 1],
  ])("initial %s, stored %s shows round %s", (initial, stored, shown) => {
    expect(pickRound(rounds, initial, stored)).toBe(shown);
  });
  it("falls back to round 1 without rounds", () => {
    expect(pickRound([], 3, 4)).toBe(1);
  });
});
