import { describe, expect, it } from "vitest";
import { encodeReplayStream, sortedCompactJson } from "../../../../../tests/support/replay-stream.mjs";
import { parseReplayBinary } from "./binary-replay";

const row = (tick: number, name: string, extra: Record<string, unknown> = {}) => ({
  tick,
  steamid: 76561198000000000n + BigInt(name.length),
  name,
  team_num: 2,
  X: 100,
  Y: -200,
  Z: 8,
  yaw: 90,
  health: 100,
  armor: 50,
  balance: 800,
  current_equip_value: 200,
  is_alive: true,
  inventory: '["weapon_glock","weapon_knife"]',
  ...extra,
});

const roundUp = (n: number, m: number) => Math.ceil(n / m) * m;
function metadataLength(bytes: Uint8Array): number {
  return new DataView(bytes.buffer, bytes.byteOffset).getUint32(12, true);
}

// A hand-made stream: header, metadata text, and `body` bytes from the aligned column start.
function withHeader(meta: string, body: number[] | Uint8Array = []): Uint8Array {
  const json = new TextEncoder().encode(meta);
  const start = roundUp(16 + json.length, 4);
  const out = new Uint8Array(start + body.length);
  out.set(new TextEncoder().encode("CS2RPL01"));
  const v = new DataView(out.buffer);
  v.setUint16(8, 1, true);
  v.setUint32(12, json.length, true);
  out.set(json, 16);
  out.set(body, start);
  return out;
}

describe("replay stream layout", () => {
  it.each([
    ["one row (R odd)", [100, 200], [row(100, "a")], 1],
    ["three rows over two frames", [100, 200], [row(100, "a"), row(200, "a"), row(200, "bb")], 3],
    ["no matching rows (R = 0)", [1, 2, 3], [row(100, "a")], 0],
    ["even rows", [5], [row(5, "a"), row(5, "bb")], 2],
  ])("%s: the length follows the layout formula and the reader agrees", (_, sampleTicks, rows, expectedRows) => {
    const bytes = encodeReplayStream({ sampleTicks, rows, metadata: { fps: 32 } });
    const L = metadataLength(bytes);
    const F = sampleTicks.length;
    const A = roundUp(16 + L, 4);
    const C = roundUp(A + 8 * F + 4, 8);
    expect(bytes.length).toBe(C + 62 * expectedRows + (expectedRows % 2 === 1 ? 2 : 0));
    const result = parseReplayBinary(bytes);
    expect(result.frames.length).toBe(F);
    expect(result.frames.reduce((n, f) => n + (f.players.length ? 1 : 0), 0)).toBeGreaterThanOrEqual(expectedRows ? 1 : 0);
  });

  it("keeps a duplicated sample tick only in its last frame; the earlier frame stays empty", () => {
    const bytes = encodeReplayStream({ sampleTicks: [100, 100], rows: [row(100, "a"), row(100, "bb")] });
    const { frames } = parseReplayBinary(bytes);
    // frame 0 has no rows and no earlier frame with rows
    expect(frames[0].players).toEqual([]);
    expect(frames[1].players.map((p) => p.name)).toEqual(["a", "bb"]);
  });

  it("writes metadata keys sorted (nested too), replaces the counts and fills the string table in read order", () => {
    const rows = [row(7, "zed", { team_num: 1 }), row(7, "amy", { active_weapon: "weapon_ak47" })];
    const bytes = encodeReplayStream({ sampleTicks: [7], rows, metadata: { fps: 8, b: { z: 1, a: 2 }, row_count: 99 } });
    const meta = new TextDecoder().decode(bytes.subarray(16, 16 + metadataLength(bytes)));
    expect(meta.startsWith('{"b":{"a":2,"z":1},"fps":8,"frame_count":1')).toBe(true);
    const parsed = JSON.parse(meta);
    expect(parsed.row_count).toBe(1);
    // the spectator's texts are in the table although the row is dropped
    expect(parsed.strings).toEqual(["", "zed", '["weapon_glock","weapon_knife"]', "amy", "weapon_ak47"]);
    expect(sortedCompactJson({ é: 1, z: 2 })).toBe('{"z":2,"é":1}');
  });
});

describe("parseReplayBinary", () => {
  it.each([
    ["a short buffer", new Uint8Array(10), "回放二进制数据不完整"],
    ["an unknown magic", (() => { const b = withHeader("{}"); b[7] = 0x32; return b; })(), "未知回放二进制格式：CS2RPL02"],
    ["another version", (() => { const b = withHeader("{}"); b[8] = 2; return b; })(), "不支持的回放二进制版本：2"],
    ["a metadata length past the end", (() => { const b = withHeader("{}"); b[12] = 200; return b; })(), "回放二进制数据不完整"],
    ["40 001 frames", withHeader('{"frame_count":40001,"row_count":0}'), "非法回放帧数：40001"],
    ["a fractional frame count", withHeader('{"frame_count":12.5,"row_count":0}'), "非法回放帧数：12.5"],
    ["too many rows", withHeader('{"frame_count":0,"row_count":500001}'), "非法回放玩家行数：500001"],
    ["a last offset that is not the row count", withHeader('{"frame_count":0,"row_count":3}', new Uint8Array(8 + 62 * 3 + 2)), "回放二进制帧索引与玩家行数不一致"],
    ["columns cut short", withHeader('{"frame_count":2,"row_count":0}', [0, 0, 0, 0]), "回放二进制数据不完整"],
  ])("refuses %s", (_, bytes, message) => {
    expect(() => parseReplayBinary(bytes)).toThrow(message);
  });

  it("fails on the JSON parse for a 16-byte stream with no metadata", () => {
    expect(() => parseReplayBinary(withHeader(""))).toThrow(SyntaxError);
  });

  it("reads zero frames and zero rows as an empty sequence", () => {
    const bytes = withHeader('{"frame_count":0,"row_count":0}', [0, 0, 0, 0, 0, 0, 0, 0]);
    const result = parseReplayBinary(bytes);
    expect(result.frames.length).toBe(0);
    expect([...result.frames]).toEqual([]);
    expect(result.fps).toBe(8);
    expect(result.cache).toEqual({ frames: "parquet_binary_hit", effects: "pending", parsed: false });
  });

  it("places every column at a multiple of its element size", () => {
    // 16 + 37 = 53: ticks at 56, three ticks end at 68, four offsets at 84, SteamIDs at 88
    const meta = '{"frame_count":3,"row_count":1}'.padEnd(37, " ");
    const body = new Uint8Array(88 - 56 + 62 + 2);
    const v = new DataView(body.buffer);
    [10, 20, 30].forEach((t, i) => v.setInt32(4 * i, t, true));
    [0, 0, 1, 1].forEach((o, i) => v.setUint32(12 + 4 * i, o, true));
    v.setBigUint64(88 - 56, 42n, true);
    body[88 - 56 + 12] = 3; // team number, after 8 bytes of SteamID and 4 of name index
    body[88 - 56 + 13] = 0x1;
    v.setUint16(88 - 56 + 14, 55, true); // health directly after the flags
    const { frames } = parseReplayBinary(withHeader(meta, body));
    expect(frames.map((f) => f.tick)).toEqual([10, 20, 30]);
    expect(frames[0].players).toEqual([]);
    expect(frames[1].players[0]).toMatchObject({ steamid64: "42", team: "CT", is_alive: true, health: 55 });
  });

  it("shows the rows of the last non-empty frame for an empty frame", () => {
    const bytes = encodeReplayStream({ sampleTicks: [1, 2, 3, 4], rows: [row(3, "a")] });
    const { frames } = parseReplayBinary(bytes);
    expect(frames.map((f) => f.players.map((p) => p.name))).toEqual([[], [], ["a"], ["a"]]);
  });

  it("builds player records with flags, money floors, inventory, weapon and point of view", () => {
    const rows = [
      row(5, "pov", { team_num: 1, steamid: 111n }),
      row(5, "Mate", { team_num: 3, has_defuser: 1, player_color: 3 }),
      row(5, "foe", { balance: 0, has_helmet: true, inventory: '["weapon_smokegrenade","weapon_awp","c4"]', active_weapon_name: "7", player_color: "Purple" }),
      row(5, "knifer", { team_num: 3, inventory: "not json", active_weapon: "weapon_knife_karambit", steamid: 0n }),
    ];
    const bytes = encodeReplayStream({ sampleTicks: [5], rows, metadata: { pov_steamid64: "111", pov_player_name: " MATE " } });
    const players = parseReplayBinary(bytes).frames[0].players;
    expect(players.map((p) => p.name)).toEqual(["Mate", "foe", "knifer"]);
    const [mate, foe, knifer] = players;
    // the spectator row never reaches the stream; Mate matches by name and sets the point-of-view team
    expect(mate).toMatchObject({ is_pov: true, is_teammate: true, has_defuser: true, slot_color_index: 3, team: "CT", weapon: "glock" });
    expect(foe).toMatchObject({ is_pov: false, is_teammate: false, has_helmet: true, has_c4: true, inventory: ["smokegrenade", "awp", "c4"], weapon: "awp", slot_color_index: 4, weapon_model: "awp" });
    expect(knifer).toMatchObject({ is_teammate: true, steamid64: null, inventory: [], weapon: "knife_karambit", weapon_model: "knife_karambit", is_alive: true });
  });

  it("attaches a shot to the nearest frame, the earlier one on a tie, and adds skins of the player's loadout", () => {
    const bytes = encodeReplayStream({
      sampleTicks: [0, 10, 20],
      rows: [row(10, "a", { steamid: 5n, active_weapon: "weapon_ak47" })],
      metadata: { shots: [{ tick: 15 }, { tick: 19 }, {}], player_skin_loadouts: { "5": { ak47: { paint: 44 } } } },
    });
    const { frames } = parseReplayBinary(bytes);
    expect(frames.map((f) => (f.shots ?? []).map((s) => s.tick ?? null))).toEqual([[null], [15], [19]]);
    expect(frames[1].players[0].weapon_skin).toEqual({ paint: 44 });
  });

  it("behaves like a read-only array of lazily built frame views", () => {
    const bytes = encodeReplayStream({ sampleTicks: [1, 2, 3], rows: [row(1, "a")], metadata: { fps: 4 } });
    const { frames } = parseReplayBinary(bytes);
    expect(frames[1]).toBe(frames[1]);
    expect(1 in frames).toBe(true);
    expect(3 in frames).toBe(false);
    expect((frames as unknown as Record<string, unknown>)["01"]).toBeUndefined();
    expect(frames.at(-1)?.time_sec).toBe(0.5);
    expect(frames.findIndex((f) => f.tick === 3)).toBe(2);
    expect(frames.map((f) => f.tick)).toEqual([1, 2, 3]);
    expect(Array.isArray(frames)).toBe(true);
    expect(frames.binaryByteLength).toBe(bytes.length);
    expect(() => {
      "use strict";
      (frames as unknown as ReplayFrameViewLike[])[0] = { tick: 9 };
    }).toThrow(TypeError);
  });

  it("copies a typed view of a larger buffer before viewing its columns", () => {
    const bytes = encodeReplayStream({ sampleTicks: [1], rows: [row(1, "a")] });
    const padded = new Uint8Array(bytes.length + 3);
    padded.set(bytes, 3);
    const { frames, binary_bytes } = parseReplayBinary(padded.subarray(3));
    expect(binary_bytes).toBe(bytes.length);
    expect(frames[0].players[0].name).toBe("a");
  });
});

type ReplayFrameViewLike = { tick: number };
