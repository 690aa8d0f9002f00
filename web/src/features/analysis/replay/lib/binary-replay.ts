// Reader of the compact binary replay stream "CS2RPL01": the columns are viewed in place as
// typed arrays over the response buffer; frame views and their player lists are built on
// first use (player lists are kept for the 160 most recently used frames).
import { readReplaySideData, type ReplaySideData } from "../../../../lib/api/replay";
import { resolveItemModel } from "../../../../lib/items/weapon-catalog";
import { cleanText, cleanWeaponText, isKnifeName, isUtilityOrMelee } from "./replay-text";
import { isRecord } from "../../../../lib/api/narrow";

export const MAX_REPLAY_FRAMES = 40_000;
export const MAX_REPLAY_ROWS = 500_000;
const PLAYER_CACHE_LIMIT = 160;

export interface ReplayPlayer {
  steamid64: string | null;
  name: string;
  team: "T" | "CT";
  x: number;
  y: number;
  z: number;
  yaw: number;
  is_alive: boolean;
  health: number;
  armor: number;
  has_helmet: boolean;
  money: number;
  equipment_value: number;
  inventory: string[];
  weapon: string;
  has_defuser: boolean;
  has_c4: boolean;
  flash_duration: number;
  is_pov: boolean;
  is_teammate: boolean;
  slot_color_index: number;
  weapon_model?: string;
  weapon_skin?: Record<string, unknown>;
}

export interface ReplayShot {
  tick?: number;
  [key: string]: unknown;
}

export interface ReplayFrameView {
  readonly tick: number;
  readonly time_sec: number;
  readonly players: ReplayPlayer[];
  readonly shots: ReplayShot[] | undefined;
}

export type ReplayFrames = readonly ReplayFrameView[] & { readonly binaryByteLength?: number };

export interface ReplayResult extends ReplaySideData {
  frames: ReplayFrames;
  fps: number;
  binary_bytes?: number;
}


class ReplayFormatError extends Error {}

const COLOR_SLOTS: Record<string, number> = { blue: 0, green: 1, yellow: 2, orange: 3, purple: 4 };

export class BinaryReplayFrames {
  readonly buffer: ArrayBuffer;
  readonly metadata: Record<string, unknown>;
  readonly fps: number;
  readonly strings: string[];
  readonly playerSkinLoadouts: Record<string, unknown>;
  readonly frameCount: number;
  readonly ticks: Int32Array;
  readonly offsets: Uint32Array;
  readonly steamid: BigUint64Array;
  readonly nameId: Uint32Array;
  readonly teamNum: Int8Array;
  readonly flags: Uint8Array;
  readonly health: Uint16Array;
  readonly armor: Uint16Array;
  readonly balance: Int32Array;
  readonly equipmentValue: Int32Array;
  readonly x: Float32Array;
  readonly y: Float32Array;
  readonly z: Float32Array;
  readonly yaw: Float32Array;
  readonly flashDuration: Float32Array;
  readonly inventoryId: Uint32Array;
  readonly activeWeaponId: Uint32Array;
  readonly activeWeaponNameId: Uint32Array;
  readonly playerColorId: Uint32Array;
  readonly sourceFrame: Int32Array;
  readonly shotsByFrame: ReplayShot[][];
  private readonly frameViews: (ReplayFrameView | undefined)[];
  private readonly playerCache = new Map<number, ReplayPlayer[]>();
  private readonly inventoryCache = new Map<number, string[]>();

  constructor(buffer: ArrayBuffer) {
    this.buffer = buffer;
    const bytes = new Uint8Array(buffer);
    const view = new DataView(buffer);
    const check = (offset: number, length: number) => {
      if (offset < 0 || length < 0 || offset + length > buffer.byteLength) throw new ReplayFormatError("回放二进制数据不完整");
    };
    check(0, 16);
    const magic = new TextDecoder().decode(bytes.subarray(0, 8));
    if (magic !== "CS2RPL01") throw new ReplayFormatError(`未知回放二进制格式：${magic}`);
    const version = view.getUint16(8, true);
    if (version !== 1) throw new ReplayFormatError(`不支持的回放二进制版本：${version}`);
    const jsonLength = view.getUint32(12, true);
    check(16, jsonLength);
    const metadata: unknown = JSON.parse(new TextDecoder().decode(bytes.subarray(16, 16 + jsonLength)));
    this.metadata = isRecord(metadata) ? metadata : {};
    const frames = this.metadata.frame_count;
    const rows = this.metadata.row_count;
    if (!Number.isSafeInteger(frames) || (frames as number) < 0 || (frames as number) > MAX_REPLAY_FRAMES)
      throw new ReplayFormatError(`非法回放帧数：${String(frames)}`);
    if (!Number.isSafeInteger(rows) || (rows as number) < 0 || (rows as number) > MAX_REPLAY_ROWS)
      throw new ReplayFormatError(`非法回放玩家行数：${String(rows)}`);
    const F = frames as number;
    const R = rows as number;
    this.frameCount = F;

    let cursor = Math.ceil((16 + jsonLength) / 4) * 4;
    const take = <T>(make: (b: ArrayBuffer, o: number, n: number) => T, size: number, count: number): T => {
      cursor = Math.ceil(cursor / size) * size;
      check(cursor, count * size);
      const column = make(buffer, cursor, count);
      cursor += count * size;
      return column;
    };
    this.ticks = take((b, o, n) => new Int32Array(b, o, n), 4, F);
    this.offsets = take((b, o, n) => new Uint32Array(b, o, n), 4, F + 1);
    cursor = Math.ceil(cursor / 8) * 8;
    this.steamid = take((b, o, n) => new BigUint64Array(b, o, n), 8, R);
    this.nameId = take((b, o, n) => new Uint32Array(b, o, n), 4, R);
    this.teamNum = take((b, o, n) => new Int8Array(b, o, n), 1, R);
    this.flags = take((b, o, n) => new Uint8Array(b, o, n), 1, R);
    this.health = take((b, o, n) => new Uint16Array(b, o, n), 2, R);
    this.armor = take((b, o, n) => new Uint16Array(b, o, n), 2, R);
    this.balance = take((b, o, n) => new Int32Array(b, o, n), 4, R);
    this.equipmentValue = take((b, o, n) => new Int32Array(b, o, n), 4, R);
    this.x = take((b, o, n) => new Float32Array(b, o, n), 4, R);
    this.y = take((b, o, n) => new Float32Array(b, o, n), 4, R);
    this.z = take((b, o, n) => new Float32Array(b, o, n), 4, R);
    this.yaw = take((b, o, n) => new Float32Array(b, o, n), 4, R);
    this.flashDuration = take((b, o, n) => new Float32Array(b, o, n), 4, R);
    this.inventoryId = take((b, o, n) => new Uint32Array(b, o, n), 4, R);
    this.activeWeaponId = take((b, o, n) => new Uint32Array(b, o, n), 4, R);
    this.activeWeaponNameId = take((b, o, n) => new Uint32Array(b, o, n), 4, R);
    this.playerColorId = take((b, o, n) => new Uint32Array(b, o, n), 4, R);
    if (this.offsets[F] !== R) throw new ReplayFormatError("回放二进制帧索引与玩家行数不一致");

    const fps = Number(this.metadata.fps);
    this.fps = Math.max(0.001, this.metadata.fps === undefined || this.metadata.fps === null || !fps ? 8 : fps);
    this.strings = Array.isArray(this.metadata.strings) ? (this.metadata.strings as string[]) : [""];
    this.playerSkinLoadouts = isRecord(this.metadata.player_skin_loadouts) ? this.metadata.player_skin_loadouts : {};

    this.sourceFrame = new Int32Array(F);
    let last = -1;
    for (let f = 0; f < F; f++) {
      if (this.offsets[f + 1] > this.offsets[f]) last = f;
      this.sourceFrame[f] = last;
    }
    this.shotsByFrame = Array.from({ length: F }, () => []);
    if (F > 0 && Array.isArray(this.metadata.shots)) {
      for (const shot of this.metadata.shots as ReplayShot[]) {
        const tick = typeof shot?.tick === "number" && Number.isFinite(shot.tick) ? shot.tick : 0;
        this.shotsByFrame[this.nearestFrame(tick)].push(shot);
      }
    }
    this.frameViews = new Array(F);
  }

  // The frame whose tick is nearest; on equal distance the earlier one.
  nearestFrame(tick: number): number {
    let lo = 0;
    let hi = this.frameCount - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.ticks[mid] < tick) lo = mid + 1;
      else hi = mid;
    }
    if (lo > 0 && Math.abs(this.ticks[lo - 1] - tick) <= Math.abs(this.ticks[lo] - tick)) return lo - 1;
    return lo;
  }

  text(index: number): string {
    const s = this.strings[index];
    return typeof s === "string" ? s : "";
  }

  frameAt(f: number): ReplayFrameView {
    let view = this.frameViews[f];
    if (!view) {
      const frames = this;
      view = {
        tick: this.ticks[f],
        time_sec: f / this.fps,
        get players() {
          return frames.playersAt(f);
        },
        get shots() {
          const list = frames.shotsByFrame[f];
          return list && list.length ? list : undefined;
        },
      };
      this.frameViews[f] = view;
    }
    return view;
  }

  inventoryAt(stringIndex: number): string[] {
    const cached = this.inventoryCache.get(stringIndex);
    if (cached) return cached;
    let parsed: unknown = [];
    const text = this.text(stringIndex);
    try {
      parsed = JSON.parse(text === "" ? "[]" : text);
    } catch {
      parsed = [];
    }
    const list = Array.isArray(parsed) ? parsed.map((e) => cleanWeaponText(e) || cleanWeaponText(e, false)).filter(Boolean) : [];
    this.inventoryCache.set(stringIndex, list);
    return list;
  }

  playersAt(f: number): ReplayPlayer[] {
    const hit = this.playerCache.get(f);
    if (hit) {
      this.playerCache.delete(f);
      this.playerCache.set(f, hit);
      return hit;
    }
    const list: ReplayPlayer[] = [];
    const s = f >= 0 && f < this.frameCount ? this.sourceFrame[f] : -1;
    if (s >= 0) {
      const start = this.offsets[s];
      const end = this.offsets[s + 1];
      const povSteam = cleanText(this.metadata.pov_steamid64);
      const povName = cleanText(this.metadata.pov_player_name).toLowerCase();
      const matchesPov = (i: number) =>
        (povSteam !== "" && this.steamid[i].toString() === povSteam) || (povName !== "" && this.text(this.nameId[i]).toLowerCase() === povName);
      let povTeam: number | null = null;
      for (let i = start; i < end; i++) {
        if (matchesPov(i)) {
          povTeam = this.teamNum[i];
          break;
        }
      }
      for (let i = start; i < end; i++) {
        const team = this.teamNum[i];
        if (team !== 2 && team !== 3) continue;
        list.push(this.playerRecord(i, matchesPov(i), povTeam !== null && team === povTeam));
      }
    }
    this.playerCache.set(f, list);
    while (this.playerCache.size > PLAYER_CACHE_LIMIT) this.playerCache.delete(this.playerCache.keys().next().value as number);
    return list;
  }

  private playerRecord(i: number, isPov: boolean, isTeammate: boolean): ReplayPlayer {
    const flags = this.flags[i];
    const inventory = this.inventoryAt(this.inventoryId[i]);
    const steam = this.steamid[i];
    const weapon =
      cleanWeaponText(this.text(this.activeWeaponNameId[i])) ||
      cleanWeaponText(this.text(this.activeWeaponId[i])) ||
      inventory.find((e) => !isUtilityOrMelee(e)) ||
      inventory.find(isKnifeName) ||
      "";
    const colour = this.text(this.playerColorId[i]).toLowerCase();
    const slot = colour in COLOR_SLOTS ? COLOR_SLOTS[colour] : /^[0-4]$/.test(colour) ? Number(colour) : -1;
    const record: ReplayPlayer = {
      steamid64: steam === 0n ? null : steam.toString(),
      name: this.text(this.nameId[i]),
      team: this.teamNum[i] === 2 ? "T" : "CT",
      x: this.x[i],
      y: this.y[i],
      z: this.z[i],
      yaw: this.yaw[i],
      is_alive: (flags & 0x1) !== 0,
      health: this.health[i],
      armor: this.armor[i],
      has_helmet: (flags & 0x2) !== 0,
      money: Math.max(0, this.balance[i]),
      equipment_value: Math.max(0, this.equipmentValue[i]),
      inventory,
      weapon,
      has_defuser: (flags & 0x4) !== 0,
      has_c4: (flags & 0x8) !== 0 || inventory.some((e) => e.toLowerCase() === "c4" || e.toLowerCase() === "c4_explosive"),
      flash_duration: Math.max(0, this.flashDuration[i]),
      is_pov: isPov,
      is_teammate: isTeammate,
      slot_color_index: slot,
    };
    const model = weapon ? resolveItemModel(weapon) : "";
    if (model) {
      record.weapon_model = model;
      const loadout = record.steamid64 ? this.playerSkinLoadouts[record.steamid64] : undefined;
      const skin = isRecord(loadout) ? loadout[model] : undefined;
      if (isRecord(skin)) record.weapon_skin = skin;
    }
    return record;
  }

  // An array-like, read-only sequence of lazily built frame views.
  asSequence(): ReplayFrames {
    const count = this.frameCount;
    const byteLength = this.buffer.byteLength;
    const isIndex = (p: PropertyKey): boolean => typeof p === "string" && /^(0|[1-9]\d*)$/.test(p) && Number(p) < count;
    const target = new Array<ReplayFrameView>(count);
    return new Proxy(target, {
      get: (t, p, receiver) => {
        if (isIndex(p)) return this.frameAt(Number(p));
        if (p === "binaryByteLength") return byteLength;
        return Reflect.get(t, p, receiver);
      },
      has: (t, p) => isIndex(p) || Reflect.has(t, p),
      getOwnPropertyDescriptor: (t, p) =>
        isIndex(p) ? { value: this.frameAt(Number(p)), writable: false, enumerable: true, configurable: true } : Reflect.getOwnPropertyDescriptor(t, p),
      ownKeys: (t) => [...Array.from({ length: count }, (_, i) => String(i)), ...Reflect.ownKeys(t).filter((k) => !isIndex(k))],
      set: () => false,
      deleteProperty: () => false,
      defineProperty: () => false,
    }) as unknown as ReplayFrames;
  }
}

export function parseReplayBinary(input: ArrayBuffer | ArrayBufferView): ReplayResult {
  let buffer: ArrayBuffer;
  if (input instanceof ArrayBuffer) buffer = input;
  else {
    const copy = new Uint8Array(input.byteLength);
    copy.set(new Uint8Array(input.buffer, input.byteOffset, input.byteLength));
    buffer = copy.buffer;
  }
  const replay = new BinaryReplayFrames(buffer);
  const side = readReplaySideData(replay.metadata);
  return {
    ...side,
    frames: replay.asSequence(),
    fps: Math.max(1, side.fps || 8),
    cache: side.cache ?? { frames: "parquet_binary_hit", effects: "pending", parsed: false },
    binary_bytes: buffer.byteLength,
  };
}
