import { describe, expect, it } from "vitest";
import { buildHeatmap, finishGrid, GRID, heatColor, mergeHeatmaps, type DensityGrid, type RoundBundle } from "./heatmap-build";

// A 1024-unit radar with the world origin at its top-left corner.
const T = { pos_x: 0, pos_y: 0, scale: 1 };
const grid = (fill: (i: number) => number): DensityGrid => ({ size: GRID, values: Float32Array.from({ length: GRID * GRID }, (_, i) => fill(i)), sampleCount: 1, eventCount: 0 });
const teams = new Map<string, "a" | "b">([
  ["nova", "a"],
  ["rook", "b"],
]);

function bundle(events: Record<string, unknown>[] = []): RoundBundle {
  const frames = Array.from({ length: 16 }, (_, f) => ({
    tick: f * 2,
    players: [
      { name: "Nova", x: 200 + f, y: -300, z: 0, is_alive: true },
      { name: "Rook", x: 700, y: -700, z: 0, is_alive: f < 8 },
    ],
  }));
  return { round: { team_a_side: "CT", team_b_side: "T", events }, frames, fps: 32 };
}

describe("heatmap", () => {
  it("samples movement four times a second per player and side", () => {
    const r = buildHeatmap([bundle()], T, false, teams, 0)!;
    // 16 frames at 32 fps, every 8th: 2 samples for Nova, 1 for Rook (dead from frame 8)
    expect(r.players.nova.upper.movement.sampleCount).toBe(2);
    expect(r.players.nova.sides.CT.upper.movement.sampleCount).toBe(2);
    expect(r.players.nova.sides.T.upper.movement.sampleCount).toBe(0);
    expect(r.players.rook.upper.movement.sampleCount).toBe(1);
    expect(r.upper.movement.sampleCount).toBe(3);
  });

  it("keeps the victim's samples when the actor lies outside the radar", () => {
    const kill = { type: "kill", tick: 4, actor: "Nova", target: "Rook", actor_x: -5000, actor_y: 9000, target_x: 700, target_y: -700 };
    const r = buildHeatmap([bundle([kill])], T, false, teams, 0)!;
    expect(r.players.rook.upper.deaths.eventCount).toBe(1);
    expect(r.players.nova.upper.kills.eventCount).toBe(0);
    expect(r.players.rook.upper.combat.eventCount).toBe(1);
  });

  it("counts a death wherever its killer was no tracked player, and no kill for anyone", () => {
    // The analysis leaves the actor empty for a bot's kill, a fall and a suicide.
    const deaths = [
      { type: "kill", tick: 4, actor: "", actor_kind: "bot", target: "Rook", target_kind: "player", target_x: 700, target_y: -700 },
      { type: "kill", tick: 6, actor: "", actor_kind: "world", target: "Nova", target_kind: "player", target_x: 210, target_y: -300 },
      { type: "kill", tick: 8, actor: "", actor_kind: "self", target: "Nova", target_kind: "player", target_x: 212, target_y: -300 },
      { type: "kill", tick: 9, actor: "Nova", actor_kind: "player", target: "", target_kind: "bot", actor_x: 214, actor_y: -300 },
    ];
    const r = buildHeatmap([bundle(deaths)], T, false, teams, 0)!;
    expect(r.players.rook.upper.deaths.eventCount).toBe(1);
    expect(r.players.nova.upper.deaths.eventCount).toBe(2);
    expect(r.players.nova.upper.kills.eventCount).toBe(1);   // the bot she killed
    expect(r.players.rook.upper.kills.eventCount).toBe(0);
    expect(Object.keys(r.players).sort()).toEqual(["nova", "rook"]);   // no player named after a bot or the world
  });

  it("counts no kill for a team kill, and the teammate's death", () => {
    const mates = new Map<string, "a" | "b">([["nova", "a"], ["rook", "a"]]);
    const kill = { type: "kill", tick: 4, actor: "Nova", target: "Rook", actor_x: 210, actor_y: -300, target_x: 700, target_y: -700 };
    const r = buildHeatmap([bundle([kill])], T, false, mates, 0)!;
    expect([r.players.nova.upper.kills.eventCount, r.players.rook.upper.deaths.eventCount]).toEqual([0, 1]);
  });

  it("smooths once per brush step and scales to the 98th percentile", () => {
    const spike = () => grid((i) => (i === 24 * GRID + 24 ? 1 : 0));
    const none = finishGrid(spike(), 0);
    expect([...none.values].filter((v) => v > 0)).toHaveLength(1);
    const four = finishGrid(spike(), 4);
    expect([...four.values].filter((v) => v > 0).length).toBeGreaterThan(50);
    const ramp = finishGrid(grid((i) => i + 1), 0);
    expect(ramp.scale).toBe(Math.ceil(0.98 * GRID * GRID));
    expect(ramp.values[GRID * GRID - 1]).toBe(1);
  });

  it("merges results by summing scaled values and counts", () => {
    const a = buildHeatmap([bundle()], T, false, teams, 1)!;
    const b = buildHeatmap([bundle(), bundle()], T, false, teams, 1)!;
    const m = mergeHeatmaps([a, b])!;
    expect(m.roundCount).toBe(3);
    expect(m.mergedFrom).toBe(2);
    expect(m.players.nova.upper.movement.sampleCount).toBe(6);
    expect(mergeHeatmaps([a])).toBe(a);
  });

  it.each([
    [0, [24, 74, 160, 0]],
    [0.5, [250, 204, 21, 155]],
    [1, [225, 29, 72, 225]],
  ])("colours %d", (v, rgba) => {
    expect(heatColor(v)).toEqual(rgba);
  });
});
