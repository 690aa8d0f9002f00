// Test-support writer of the compact binary replay stream "CS2RPL01". It takes sample ticks,
// player rows as the replay file holds them (one object per row, fields under the column
// names) and the caller's metadata object, and lays the bytes out exactly as the module's
// writer does: row filter, string table order, sorted compact metadata, paddings.

const TEXT_COLUMNS = new Set(["name", "inventory", "active_weapon", "active_weapon_name", "player_color"]);
// The column order of a replay file; texts enter the string table in this order per row.
export const REPLAY_COLUMNS = [
  "tick", "steamid", "name", "team_num", "X", "Y", "Z", "yaw", "flash_duration", "health", "armor",
  "balance", "current_equip_value", "is_alive", "has_helmet", "has_defuser", "has_c4",
  "inventory", "active_weapon", "active_weapon_name", "player_color",
];

const utf8 = new TextEncoder();
const byteOrder = (a, b) => Buffer.compare(Buffer.from(a, "utf8"), Buffer.from(b, "utf8"));

// Compact JSON with the keys of every object in ascending UTF-8 byte order.
export function sortedCompactJson(value) {
  if (Array.isArray(value)) return `[${value.map(sortedCompactJson).join(",")}]`;
  if (value && typeof value === "object") {
    const keys = Object.keys(value).sort(byteOrder);
    return `{${keys.map((k) => `${JSON.stringify(k)}:${sortedCompactJson(value[k])}`).join(",")}}`;
  }
  return JSON.stringify(value);
}

const isInt = (v) => typeof v === "number" ? Number.isInteger(v) : typeof v === "bigint";
const inRange = (v, lo, hi) => isInt(v) && Number(v) >= lo && Number(v) <= hi;
const numeric = (v) => (typeof v === "number" ? v : typeof v === "bigint" ? Number(v) : undefined);
const truthy = (v) => (typeof v === "boolean" ? v : isInt(v) ? Number(v) !== 0 : false);

/**
 * @param {{ sampleTicks: number[], rows: Record<string, unknown>[], metadata?: Record<string, unknown> }} input
 * @returns {Uint8Array}
 */
export function encodeReplayStream({ sampleTicks, rows, metadata = {} }) {
  if (!sampleTicks.length) throw new Error("sample_ticks must not be empty");
  const frameOf = new Map();
  sampleTicks.forEach((t, i) => frameOf.set(t, i));
  const strings = [""];
  const stringIndex = new Map([["", 0]]);
  const intern = (text) => {
    if (text === "") return 0;
    let i = stringIndex.get(text);
    if (i === undefined) {
      i = strings.length;
      strings.push(text);
      stringIndex.set(text, i);
    }
    return i;
  };
  const frames = sampleTicks.map(() => []);
  for (const row of rows) {
    const rec = { steamid: 0n, name_id: 0, balance: 0, equipment_value: 0, x: 0, y: 0, z: 0, yaw: 0, flash_duration: 0,
      inventory_id: 0, active_weapon_id: 0, active_weapon_name_id: 0, player_color_id: 0, health: 0, armor: 0, team_num: 0, flags: 0 };
    let tick = null;
    for (const col of REPLAY_COLUMNS) {
      if (!(col in row)) continue;
      const v = row[col];
      if (TEXT_COLUMNS.has(col)) {
        let id = 0;
        if (typeof v === "string") id = intern(v);
        else if (col === "player_color" && isInt(v)) id = intern(String(v));
        const field = { name: "name_id", inventory: "inventory_id", active_weapon: "active_weapon_id",
          active_weapon_name: "active_weapon_name_id", player_color: "player_color_id" }[col];
        rec[field] = id;
        continue;
      }
      switch (col) {
        case "tick": if (inRange(v, -2147483648, 2147483647)) tick = Number(v); break;
        case "steamid": rec.steamid = isInt(v) && BigInt(v) >= 0n ? BigInt(v) : 0n; break;
        case "team_num": rec.team_num = inRange(v, -128, 127) ? Number(v) : 255; break;
        case "X": case "Y": case "Z": case "yaw": {
          const n = numeric(v);
          rec[{ X: "x", Y: "y", Z: "z", yaw: "yaw" }[col]] = n === undefined ? 0 : n;
          break;
        }
        case "flash_duration": { const n = numeric(v); rec.flash_duration = n === undefined || Number.isNaN(n) ? 0 : Math.max(n, 0); break; }
        case "health": case "armor": rec[col] = inRange(v, 0, 65535) ? Number(v) : 0; break;
        case "balance": rec.balance = inRange(v, 0, 2147483647) ? Number(v) : 0; break;
        case "current_equip_value": rec.equipment_value = inRange(v, 0, 2147483647) ? Number(v) : 0; break;
        case "is_alive": if (truthy(v)) rec.flags |= 0x1; break;
        case "has_helmet": if (truthy(v)) rec.flags |= 0x2; break;
        case "has_defuser": if (truthy(v)) rec.flags |= 0x4; break;
        case "has_c4": if (truthy(v)) rec.flags |= 0x8; break;
      }
    }
    if ((rec.team_num === 2 || rec.team_num === 3) && tick !== null && frameOf.has(tick)) frames[frameOf.get(tick)].push(rec);
  }
  const records = frames.flat();
  const F = sampleTicks.length;
  const R = records.length;
  const meta = sortedCompactJson({ ...metadata, protocol: "cs2-replay-binary-v1", frame_count: F, row_count: R, strings });
  const metaBytes = utf8.encode(meta);
  const L = metaBytes.length;

  const out = new Uint8Array(62 * R + 8 * F + L + 64);
  const view = new DataView(out.buffer);
  let at = 0;
  const pad = (n) => { while (at % n) out[at++] = 0; };
  out.set(utf8.encode("CS2RPL01"), 0);
  view.setUint16(8, 1, true);
  view.setUint16(10, 0, true);
  view.setUint32(12, L, true);
  out.set(metaBytes, 16);
  at = 16 + L;
  pad(4);
  for (const t of sampleTicks) { view.setInt32(at, t, true); at += 4; }
  let running = 0;
  for (const f of frames) { view.setUint32(at, running, true); at += 4; running += f.length; }
  view.setUint32(at, R, true); at += 4;
  pad(8);
  for (const r of records) { view.setBigUint64(at, r.steamid, true); at += 8; }
  for (const r of records) { view.setUint32(at, r.name_id, true); at += 4; }
  for (const r of records) { view.setInt8(at, r.team_num << 24 >> 24); at += 1; }
  for (const r of records) { view.setUint8(at, r.flags); at += 1; }
  pad(2);
  for (const r of records) { view.setUint16(at, r.health, true); at += 2; }
  for (const r of records) { view.setUint16(at, r.armor, true); at += 2; }
  pad(4);
  for (const k of ["balance", "equipment_value"]) for (const r of records) { view.setInt32(at, r[k], true); at += 4; }
  for (const k of ["x", "y", "z", "yaw", "flash_duration"]) for (const r of records) { view.setFloat32(at, r[k], true); at += 4; }
  for (const k of ["inventory_id", "active_weapon_id", "active_weapon_name_id", "player_color_id"]) for (const r of records) { view.setUint32(at, r[k], true); at += 4; }
  return out.slice(0, at);
}
