import { describe, expect, it } from "vitest";
import { bombStateAt } from "./bomb-state";
import { displayRate, frameIndexAt, interpolatedFrameAt, mixFrames, positionAtTime, strideForSpeed, type SampledFrame } from "./frame-sampling";
import { mapHasLayers, normalizeMapName, onMapFloor, radarLength, radarProject, radarProjectClamped } from "./map-geometry";
import { PlaybackClock } from "./playback-clock";
import { roundClockText, roundReplayEndTick, roundReplayEvents } from "./round-window";

const T = { pos_x: -3230, pos_y: 1713, scale: 5, lower_level_max_units: -495 };

describe("radar projection and floors", () => {
  it.each([
    [{ x: -3230, y: 1713 }, T, { x: 0, y: 0 }],
    [{ x: -3230 + 5120, y: 1713 - 5120 }, T, { x: 100, y: 100 }],
    [{ x: Number.NaN, y: 0 }, T, null],
    [{ x: 0, y: 0 }, { ...T, scale: 0 }, null],
    [{ x: 0, y: 0 }, null, null],
  ])("projects %j", (point, transform, expected) => {
    expect(radarProject(point, transform)).toEqual(expected);
  });

  it("clamps marker positions to -5..105 and measures lengths", () => {
    expect(radarProjectClamped({ x: -9999, y: 9999 }, T)).toEqual({ x: -5, y: -5 });
    expect(radarLength(512, T)).toBeCloseTo(10);
    expect(radarLength(512, { scale: 0 })).toBe(0);
  });

  it.each([
    [{ z: -500 }, "lower", true],
    [{ z: -500 }, "upper", false],
    [{ z: -495 }, "lower", true],
    [{ z: 0 }, "upper", true],
    [{ z: "" }, "upper", false],
    [{}, "lower", false],
  ])("puts %j on the %s floor: %s", (point, floor, expected) => {
    expect(onMapFloor(point, T, floor)).toBe(expected);
    expect(onMapFloor(point, { scale: 5 }, floor)).toBe(true);
  });

  it("normalises map names and offers floors only on nuke and vertigo", () => {
    expect(["", "unknown", " Mirage ", "cs_office", "de_nuke"].map(normalizeMapName)).toEqual(["unknown", "unknown", "de_mirage", "cs_office", "de_nuke"]);
    expect(mapHasLayers("nuke", T)).toBe(true);
    expect(mapHasLayers("de_mirage", T)).toBe(false);
    expect(mapHasLayers("de_vertigo", { scale: 5 })).toBe(false);
  });
});

describe("round window", () => {
  const rounds = [
    { round_number: 7, start_tick: 1000, freeze_end_tick: 2000, round_end_tick: 5000, record_end_tick: 5100 },
    { round_number: 8, start_tick: 6000 },
  ];
  it("replays at least three seconds past the round end but stops before the next round", () => {
    expect(roundReplayEndTick(rounds[0], rounds, null, 64)).toBe(5192);
    expect(roundReplayEndTick(rounds[0], [rounds[0], { round_number: 8, start_tick: 5100 }], null, 64)).toBe(5099);
    expect(roundReplayEndTick({ round_number: 9, round_end_tick: 100, end_tick: 50 }, [], { demo_end_tick: 1000 }, 64)).toBe(292);
    expect(roundReplayEndTick({ round_number: 9, end_tick: 50 }, [], null, 64)).toBe(50);
  });

  it("shows 115 s minus the elapsed time, rounded up, and 0:00 once the round ended", () => {
    const round = { freeze_end_tick: 1000, round_end_tick: 5000 };
    expect(roundClockText(round, 1000, 64)).toBe("1:55");
    expect(roundClockText(round, 1000 + 64 * 60.5, 64)).toBe("0:55");
    expect(roundClockText(round, 5000, 64)).toBe("0:00");
  });

  it("keeps one explosion, drops duplicates and merges reports of one smoke throw", () => {
    const smoke = (tick: number, throwTick: number, points: number) => ({
      type: "grenade",
      kind: "smoke",
      actor: "Nova",
      tick,
      throw_tick: throwTick,
      x: 0,
      y: 0,
      trajectory: Array.from({ length: points }, (_, i) => ({ tick: throwTick + i * 10, x: 0, y: 0 })),
    });
    const events = [
      { type: "explode", tick: 3000 },
      { type: "explode", tick: 3100 },
      { type: "kill", tick: 2500, actor: "a", target: "b" },
      { type: "kill", tick: 2500, actor: "a", target: "b" },
      smoke(2400, 2300, 3),
      smoke(2500, 2320, 8),
      { type: "kill", tick: 100 },
    ];
    const out = roundReplayEvents({ freeze_end_tick: 2000, record_end_tick: 4000, events }, 64);
    expect(out.map((e) => `${e.type}@${e.tick}`)).toEqual(["kill@2500", "grenade@2500", "explode@3000"]);
  });
});

describe("sampling and interpolation", () => {
  const frames: SampledFrame[] = [0, 1, 2, 3].map((i) => ({
    tick: 100 + i * 2,
    time_sec: i / 32,
    players: [{ name: "a", x: i * 10, y: 0, z: 0, yaw: i === 1 ? 350 : i === 2 ? 10 : 0, weapon: i < 2 ? "ak47" : "" }],
  }));

  it("finds frames by tick and time and turns times into positions", () => {
    expect(frameIndexAt(frames, 103, "tick")).toBe(1);
    expect(frameIndexAt(frames, 50, "tick")).toBe(0);
    expect(frameIndexAt(frames, 1, "time")).toBe(3);
    expect(positionAtTime(frames, 1.5 / 32)).toBeCloseTo(1.5);
    expect(positionAtTime(frames, 99)).toBe(3);
    expect(positionAtTime(frames, Number.NaN)).toBe(0);
  });

  it("mixes positions linearly, yaw along the shorter arc and the weapon from the second frame from 0.5 on", () => {
    const mid = interpolatedFrameAt(frames, 1.5)!;
    expect(mid.players[0].x).toBeCloseTo(15);
    expect(mid.players[0].yaw).toBeCloseTo(0);
    expect(mid.tick).toBeCloseTo(103);
    // the second frame's weapon is empty, so the first frame's stays
    expect(mid.players[0].weapon).toBe("ak47");
    const swap = mixFrames(
      { tick: 0, time_sec: 0, players: [{ name: "a", x: 0, y: 0, z: 0, yaw: 0 }, { name: "b", x: 0, y: 0, z: 0, yaw: 0 }] },
      { tick: 2, time_sec: 1, players: [{ name: "b", x: 10, y: 0, z: 0, yaw: 0 }, { name: "a", x: 20, y: 0, z: 0, yaw: 0 }] },
      0.5,
    );
    expect(swap.players.map((p) => p.x)).toEqual([10, 5]);
  });

  it("steps by two and four frames at 2× and 4× and reports the display rate", () => {
    expect(SPEED_TABLE.map(([speed]) => [strideForSpeed(speed), displayRate(32, strideForSpeed(speed))])).toEqual(SPEED_TABLE.map(([, s, r]) => [s, r]));
  });

  it("keeps the clock position across pause, seek and rate changes", () => {
    const clock = new PlaybackClock();
    clock.setRate(0.5, 0);
    clock.play(1000);
    expect(clock.getPlayheadSeconds(3000)).toBeCloseTo(1);
    clock.pause(3000);
    expect(clock.getPlayheadSeconds(9000)).toBeCloseTo(1);
    clock.seek(4);
    expect(clock.getPlayheadSeconds(9000)).toBe(4);
  });
});
const SPEED_TABLE: [number, number, number][] = [
  [0.5, 1, 64],
  [1, 1, 64],
  [2, 2, 16],
  [4, 4, 8],
];

describe("bomb state", () => {
  const transform = { pos_x: 0, pos_y: 1024, scale: 1 };
  it.each([
    [[], 0, "carried", "Nova"],
    [[{ type: "bomb_drop", tick: 10, x: 512, y: 512, z: 4 }], 20, "dropped", ""],
    [[{ type: "bomb_drop", tick: 10 }, { type: "bomb_pickup", tick: 15, actor: "Rook" }], 20, "carried", "Rook"],
    [[{ type: "plant", tick: 10, site: "B", x: 0, y: 1024 }, { type: "defuse", tick: 30 }], 20, "planted", ""],
    [[{ type: "plant", tick: 10, site: "B" }, { type: "defuse", tick: 30 }], 40, "defused", ""],
    [[{ type: "plant", tick: 10 }, { type: "explode", tick: 30 }], 40, "exploded", ""],
  ])("follows %j up to tick %i", (events, tick, status, carrier) => {
    const s = bombStateAt(events, tick, [], "Nova", transform);
    expect(s.status).toBe(status);
    expect(s.carrier).toBe(carrier);
  });

  it("names the only alive C4 holder when the carrier is unknown and keeps the plant site and spot", () => {
    expect(bombStateAt([], 0, [{ name: "Vex", is_alive: true, has_c4: true }], "", transform)).toMatchObject({ status: "unknown", carrier: "" });
    expect(bombStateAt([{ type: "bomb_pickup", tick: 1, actor: "" }, { type: "bomb_drop", tick: 0 }], 5, [{ name: "Vex", is_alive: true, has_c4: true }], "x", transform).carrier).toBe("");
    const planted = bombStateAt([{ type: "plant", tick: 1, site: "A", x: 512, y: 512, z: 9 }], 5, [], "Nova", transform);
    expect(planted).toMatchObject({ site: "A", z: 9, position: { x: 50, y: 50 } });
    const found = bombStateAt([{ type: "bomb_pickup", tick: 1, actor: "" }], 5, [{ name: "Vex", is_alive: true, has_c4: true }], "Nova", transform);
    // a pick-up without a name clears the carrier; the one alive holder in the frame takes its place
    expect(found).toMatchObject({ status: "carried", carrier: "Vex" });
  });
});
