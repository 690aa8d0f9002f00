import { describe, expect, it } from "vitest";
import { mergeLayout, resizePair } from "./dock-layout";
import { killIconStem } from "./kill-icon-stem";
import { killLines, visibleGrenades } from "./map-overlays";
import { heldWeapon, liveStatistics, roundKillStars, utilityExposure, utilityGroups } from "./team-stats";

const T = { pos_x: -2048, pos_y: 2048, scale: 4 };
const frame = (tick: number, players: Record<string, unknown>[]) => ({ tick, players: players.map((p) => ({ x: 0, y: 0, z: 0, yaw: 0, ...p })) }) as never;

describe("map overlays", () => {
  it("draws a kill line for four seconds, fading to at least 0.2", () => {
    const kill = [{ type: "kill", tick: 1000, actor_x: 0, actor_y: 0, target_x: 100, target_y: 0 }];
    expect(killLines(kill, [], 1000, 64, T, "upper")[0].opacity).toBe(1);
    expect(killLines(kill, [], 1256, 64, T, "upper")[0].opacity).toBeCloseTo(0.2);
    expect(killLines(kill, [], 1257, 64, T, "upper")).toEqual([]);
    expect(killLines(kill, [], 999, 64, T, "upper")).toEqual([]);
  });

  it("infers a two-point path from the thrower when the trajectory ends far from the smoke", () => {
    const smoke = {
      type: "grenade",
      kind: "smoke",
      actor: "Nova",
      tick: 2000,
      x: 300,
      y: 0,
      trajectory: Array.from({ length: 5 }, (_, i) => ({ tick: 1980 + i * 5, x: 0, y: 0, z: 0 })),
    };
    const frames = [frame(1856, [{ name: "Nova", x: -50, y: 10 }])];
    const [g] = visibleGrenades([smoke], { frames, tick: 1900, tickRate: 64, hideTick: 0, transform: T, floor: "upper" });
    expect(g.trajectoryInferred).toBe(true);
    expect(g.path.map((p) => [p.x, p.y])).toEqual([
      [-50, 10],
      [300, 0],
    ]);
    expect(g.phase).toBe("flight");
  });

  it("merges two reports of one HE grenade five ticks apart", () => {
    const he = (tick: number, x: number) => ({ type: "grenade", kind: "hegrenade", actor: "Nova", tick, x, y: 0 });
    const frames = [frame(1900, [{ name: "Nova", x: -500, y: 0 }])];
    const list = visibleGrenades([he(2000, 0), he(2005, 10)], { frames, tick: 2010, tickRate: 64, hideTick: 0, transform: T, floor: "upper" });
    expect(list).toHaveLength(1);
  });

  it.each([
    ["weapon_m4a1_silencer", "", "m4a1_silencer"],
    ["usp_s", "", "usp_silencer"],
    ["", "", "ak47"],
    ["world", "", "suicide"],
    ["weapon_knife_karambit", "", "knife_karambit"],
    ["", "Desert Eagle", "deagle"],
  ])("finds the kill icon of %j / %j: %s", (key, name, stem) => {
    expect(killIconStem(key, name)).toBe(stem);
  });
});

describe("team panel statistics", () => {
  const roster = [
    { name: "Nova", team_key: "a" },
    { name: "Quill", team_key: "a" },
    { name: "Rook", team_key: "b" },
  ];

  it("counts a kill by the world as a death only and no star for a team kill", () => {
    const rounds = [
      { round_number: 1, events: [{ type: "kill", tick: 10, actor: "World", target: "Rook" }, { type: "kill", tick: 20, actor: "Nova", target: "Rook" }] },
      { round_number: 2, events: [{ type: "kill", tick: 5, actor: "Nova", target: "Quill" }, { type: "kill", tick: 500, actor: "Nova", target: "Rook" }] },
    ];
    const live = liveStatistics(rounds, 2, 100, roster);
    expect(live.get("rook")).toEqual({ kills: 0, deaths: 2 });
    expect(live.get("nova")).toEqual({ kills: 1, deaths: 0 });   // the team kill of Quill is no kill
    expect(live.get("quill")).toEqual({ kills: 0, deaths: 1 });
    expect(live.has("world")).toBe(false);
    expect(roundKillStars(rounds[1].events, 1000, roster).get("nova")).toBe(1);
  });

  it("counts the deaths of kills by bots, the world and suicides, and kills of bots", () => {
    // As the analysis writes them: the killer empty when it is no tracked player.
    const rounds = [
      {
        round_number: 1,
        events: [
          { type: "kill", tick: 10, actor: "", actor_kind: "bot", target: "Nova", target_kind: "player" },
          { type: "kill", tick: 20, actor: "", actor_kind: "world", target: "Rook", target_kind: "player" },
          { type: "kill", tick: 30, actor: "", actor_kind: "self", target: "Quill", target_kind: "player" },
          { type: "kill", tick: 40, actor: "Rook", actor_kind: "player", target: "", target_kind: "bot" },
        ],
      },
    ];
    const live = liveStatistics(rounds, 1, 100, roster);
    expect([...live].sort()).toEqual([
      ["nova", { kills: 0, deaths: 1 }],
      ["quill", { kills: 0, deaths: 1 }],
      ["rook", { kills: 1, deaths: 1 }],
    ]);
  });

  it("groups carried grenades in order with counts", () => {
    expect(utilityGroups(["weapon_smokegrenade", "weapon_smokegrenade", "weapon_flashbang"]).map((g) => [g.kind, g.count])).toEqual([
      ["smoke", 2],
      ["flash", 1],
    ]);
    expect(utilityGroups(["weapon_incgrenade", "molotov"]).map((g) => [g.labelKey, g.icon, g.count])).toEqual([["analysis.utility.incendiary", "incgrenade", 2]]);
  });

  it.each([
    [undefined, "knife"],
    [{ weapon: "weapon_ak47" }, "ak47"],
    [{ weapon: "7", inventory: ["kevlar", "smokegrenade", "p250", "knife"] }, "p250"],
    [{ inventory: ["c4", "knife_karambit"] }, "knife_karambit"],
  ])("holds the right weapon for %j", (state, weapon) => {
    expect(heldWeapon(state)).toBe(weapon);
  });

  it("finds a player in smoke when one of the body heights lies within the cell", () => {
    const track = (z: number) => ({ id: "s", type: "smoke", start_tick: 0, end_tick: 100, cell_size: 20, samples: [{ tick: 0, cells: [[0, 0, z, 1] as [number, number, number, number]] }] });
    const player = [{ name: "Nova", is_alive: true, x: 5, y: -5, z: 0 }];
    expect(utilityExposure(player, [track(40)], 10, 0).get("nova")).toEqual({ smoked: true, burning: false });
    expect(utilityExposure(player, [track(100)], 10, 0).get("nova")).toEqual({ smoked: false, burning: false });
    const fire = { id: "f", type: "inferno", start_tick: 0, end_tick: 100, samples: [{ tick: 0, cells: [[10, 10, 60, 1] as [number, number, number, number]] }] };
    expect(utilityExposure(player, [fire], 10, 0).get("nova")).toEqual({ smoked: false, burning: true });
  });
});

describe("dock layout", () => {
  const panels = [
    { id: "a", weight: 300, minPx: 120 },
    { id: "m", weight: 680, minPx: 210 },
    { id: "b", weight: 300, minPx: 120, collapsible: false },
  ];
  it("merges a stored layout with the defaults", () => {
    expect(mergeLayout({ version: 2, order: ["b"] }, panels).order).toEqual(["a", "m", "b"]);
    const merged = mergeLayout({ version: 1, order: ["b", "x", "b", "a"], sizes: { a: -1, m: 500 }, collapsed: { b: true } }, panels);
    expect(merged).toEqual({ version: 1, order: ["b", "a", "m"], sizes: { a: 300, m: 500, b: 300 }, collapsed: { a: false, m: false, b: false } });
  });
  it("keeps both panels above their minimum widths while resizing", () => {
    expect(resizePair(300, 1000, 100, 120, 210, 980)).toEqual([392, 588]);
    const [left] = resizePair(300, 1000, 900, 120, 210, 980);
    expect(left).toBeCloseTo((790 / 1000) * 980);
    const [small] = resizePair(300, 1000, -900, 120, 210, 980);
    expect(small).toBeCloseTo((120 / 1000) * 980);
  });
});
