import { describe, expect, it } from "vitest";
import { AreaEffectsRenderer, type RenderOptions } from "./area-effects-renderer";
import { buildEffectLayers, type EffectTrack } from "./effect-layers";
import { assembleRings, fnv1a, marchingSquares, mix01, rasterize, dilate } from "./scalar-grid";

// Records what the renderer asks of a 2D context that cannot draw images.
function recordingContext() {
  const fills: string[] = [];
  let fillStyle = "";
  const ctx = {
    get fillStyle() {
      return fillStyle;
    },
    set fillStyle(v: string) {
      fillStyle = v;
    },
    globalAlpha: 1,
    globalCompositeOperation: "source-over",
    save() {},
    restore() {},
    beginPath() {},
    moveTo() {},
    lineTo() {},
    closePath() {},
    arc() {},
    fill() {
      fills.push(fillStyle);
    },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, fills };
}

const transform = { pos_x: -512, pos_y: 512, scale: 1, lower_level_max_units: -100 };
const cellRing = (z: number, n = 1) => Array.from({ length: n }, (_, i) => [i * 20, 0, z, 1] as [number, number, number, number]);
const smoke = (samples: { tick: number; cells: [number, number, number, number][] }[]): EffectTrack => ({ id: "s", type: "smoke", side: "T", start_tick: 0, end_tick: 1000, samples });
const options = (layers: RenderOptions["layers"], tick = 150, mapLayer = "upper"): RenderOptions => ({ layers, transform, mapLayer, tickRate: 64, currentTick: tick, width: 400, height: 400 });

describe("smoke contours", () => {
  it("closes a soft ring around the core ring of a single full-intensity cell", () => {
    const grid = dilate(rasterize([[100, 50, 0, 1]], 20)!);
    const soft = marchingSquares(dilate(grid), 0.105);
    const core = marchingSquares(grid, 0.15);
    expect(soft.length).toBeGreaterThan(0);
    expect(core.length).toBeGreaterThan(0);
    const span = (rings: [number, number][][]) => {
      const xs = rings.flat().map((p) => p[0]);
      return [Math.min(...xs), Math.max(...xs)];
    };
    const [s0, s1] = span(soft);
    const [c0, c1] = span(core);
    expect(s0).toBeLessThan(c0);
    expect(s1).toBeGreaterThan(c1);
    // the ring is centred on the cell
    expect((c0 + c1) / 2).toBeCloseTo(100, 5);
  });

  it("assembles segments into closed rings and drops rings shorter than 3 points", () => {
    const square: [[number, number], [number, number]][] = [
      [[0, 0], [1, 0]],
      [[1, 1], [1, 0]],
      [[1, 1], [0, 1]],
      [[0, 1], [0, 0]],
      [[5, 5], [6, 6]],
    ];
    expect(assembleRings(square)).toEqual([[[0, 0], [1, 0], [1, 1], [0, 1]]]);
  });

  it("hashes and mixes as 32-bit functions", () => {
    expect(fnv1a("")).toBe(0x811c9dc5);
    expect(fnv1a("a")).toBe(0xe40c292c);
    const v = mix01(12345);
    expect(v).toBeGreaterThanOrEqual(0);
    expect(v).toBeLessThanOrEqual(1);
    expect(mix01(12345)).toBe(v);
  });
});

describe("effect layers and drawing", () => {
  const two = smoke([
    { tick: 100, cells: cellRing(0, 3) },
    { tick: 200, cells: cellRing(0, 5) },
  ]);

  it("draws two samples at tick 150 each at half strength", () => {
    const { ctx, fills } = recordingContext();
    new AreaEffectsRenderer().render(ctx, options(buildEffectLayers([two], 150, 0, null)));
    // soft fill alpha (0.14 + 0.14 × density) × 0.5 with density 1, then the core fill
    expect(fills).toEqual(["rgba(180,164,126,0.14)", "rgba(226,211,174,0.32)", "rgba(180,164,126,0.14)", "rgba(226,211,174,0.32)"]);
  });

  it.each([
    ["a smoke track when smoke voxels are off", [two], { smoke_voxels: false }, 0],
    ["nothing after the hide tick", [two], null, 0],
    ["an inferno track when inferno cells are off", [{ ...two, id: "f", type: "inferno" }], { inferno_cells: false }, 0],
    ["other track types", [{ ...two, type: "decoy" }], null, 0],
  ])("leaves out %s", (_, tracks, capabilities, count) => {
    const hide = capabilities ? 0 : 120;
    expect(buildEffectLayers(tracks as EffectTrack[], 150, hide, capabilities).length).toBe(count);
  });

  it("keeps cells of the lower floor out of the upper floor and rebuilds geometry on a new size", () => {
    const lowerOnly = smoke([{ tick: 100, cells: cellRing(-300, 3) }]);
    const renderer = new AreaEffectsRenderer();
    const { ctx, fills } = recordingContext();
    renderer.render(ctx, options(buildEffectLayers([lowerOnly], 150, 0, null)));
    expect(fills).toEqual([]);
    renderer.render(ctx, options(buildEffectLayers([lowerOnly], 150, 0, null), 150, "lower"));
    expect(fills.length).toBe(2);
    const builds = renderer.getStats().smokeGeometryBuilds;
    renderer.render(ctx, options(buildEffectLayers([lowerOnly], 150, 0, null), 150, "lower"));
    expect(renderer.getStats().smokeGeometryBuilds).toBe(builds);
    renderer.render(ctx, { ...options(buildEffectLayers([lowerOnly], 150, 0, null), 150, "lower"), width: 800 });
    expect(renderer.getStats().smokeGeometryBuilds).toBe(builds + 1);
  });
});
