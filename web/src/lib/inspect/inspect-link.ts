// Inspect links that open an item in the game's inspect view: the preview message, a zero
// byte before it and a checksum after it, written as upper-case hexadecimal.
import { CEconItemPreviewDataBlock, type PreviewDataBlock, type PreviewSticker } from "./preview-data-block";
import { crc32 } from "./crc32";

export const INSPECT_LINK_PREFIX = "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%20";
export const INSPECT_COMMAND_PREFIX = "csgo_econ_action_preview ";
const INSPECT_TYPES = new Set(["weapon", "melee", "glove"]);
const MAX_STICKERS = 5;
const MAX_U32 = 4294967295;

export type InspectItem = Record<string, unknown>;

const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isInt = (v: unknown): v is number => Number.isInteger(v);
const firstOf = (o: Record<string, unknown>, keys: string[]) => {
  for (const k of keys) if (o[k] !== undefined && o[k] !== null) return o[k];
  return undefined;
};
const firstInt = (o: Record<string, unknown>, keys: string[], min: number) => {
  for (const k of keys) if (isInt(o[k]) && (o[k] as number) >= min) return o[k] as number;
  return undefined;
};
const asRecord = (v: unknown): Record<string, unknown> | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null);

function coordinate(entry: Record<string, unknown>, axis: "x" | "y" | "z"): number | undefined {
  const offset = asRecord(entry.offset);
  for (const v of [entry[axis], entry[`offset_${axis}`], offset?.[axis]]) if (isNum(v)) return v;
  return undefined;
}

export function floatBits(value: number): number {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, value, true);
  return view.getUint32(0, true);
}

function previewMessage(item: InspectItem): PreviewDataBlock {
  if (item.finish_known === false) throw new Error("The Demo does not contain a trustworthy paint kit for this item.");
  const def = firstOf(item, ["def_index", "def"]);
  if (!isInt(def) || def < 1 || def > MAX_U32) throw new Error("def_index is outside the supported range.");
  const paint = firstOf(item, ["paint_index", "index"]) ?? 0;
  if (!isInt(paint) || paint < 0 || paint > MAX_U32) throw new Error("paint_index is outside the supported range.");
  const wearRaw = firstOf(item, ["paint_wear", "wear"]);
  const wear = isNum(wearRaw) ? wearRaw : 0;
  if (wear < 0 || wear > 1) throw new Error("paint_wear must be between 0 and 1.");
  const seedRaw = firstOf(item, ["paint_seed", "seed"]);
  const seed = isNum(seedRaw) ? Math.trunc(seedRaw) : 0;
  if (seed < 0 || seed > 1000) throw new Error("paint_seed must be between 0 and 1000.");

  const stickers: PreviewSticker[] = [];
  const list = Array.isArray(item.stickers) ? item.stickers.slice(0, MAX_STICKERS) : [];
  list.forEach((raw, i) => {
    const entry = asRecord(raw);
    if (!entry) return;
    const stickerId = firstInt(entry, ["paint_index", "sticker_id", "stickerId", "kit_id"], 1);
    if (stickerId === undefined) return;
    const s: PreviewSticker = { slot: isInt(entry.slot) && (entry.slot as number) >= 0 ? (entry.slot as number) : i, stickerId };
    if (isNum(entry.wear) && entry.wear >= 0 && entry.wear <= 1) s.wear = entry.wear;
    if (isNum(entry.scale)) s.scale = entry.scale;
    if (isNum(entry.rotation)) s.rotation = entry.rotation;
    const x = coordinate(entry, "x");
    const y = coordinate(entry, "y");
    if (x !== undefined) s.offsetX = x;
    if (y !== undefined) s.offsetY = y;
    stickers.push(s);
  });

  const keychains: PreviewSticker[] = [];
  const charm = asRecord(item.keychain) ?? (Array.isArray(item.keychains) ? asRecord(item.keychains[0]) : null);
  if (charm) {
    const stickerId = firstInt(charm, ["definition_id", "definitionId", "paint_index", "sticker_id"], 1);
    if (stickerId !== undefined) {
      const k: PreviewSticker = { slot: isInt(charm.slot) && (charm.slot as number) >= 0 ? (charm.slot as number) : 0, stickerId };
      const x = coordinate(charm, "x");
      const y = coordinate(charm, "y");
      const z = coordinate(charm, "z");
      if (x !== undefined) k.offsetX = x;
      if (y !== undefined) k.offsetY = y;
      if (z !== undefined) k.offsetZ = z;
      const pattern = firstInt(charm, ["seed", "pattern"], 0);
      if (pattern !== undefined) k.pattern = pattern;
      keychains.push(k);
    }
  }

  const message: PreviewDataBlock = { defindex: def, paintindex: paint, paintwear: floatBits(wear), paintseed: seed, stickers, keychains, variations: [] };
  if (typeof item.custom_name === "string" && item.custom_name !== "") message.customname = item.custom_name;
  const statTrak = firstOf(item, ["stat_trak", "stattrak"]);
  if (isInt(statTrak) && statTrak >= 0) {
    message.quality = 9;
    message.killeaterscoretype = 0;
    message.killeatervalue = statTrak;
  }
  return message;
}

export function encodePreview(item: InspectItem): Uint8Array {
  return CEconItemPreviewDataBlock.toBinary(previewMessage(item));
}

export function inspectPayload(encoded: Uint8Array): string {
  const length = encoded.length;
  const bytes = new Uint8Array(1 + length + 4);
  bytes.set(encoded, 1);
  const c = crc32(bytes.subarray(0, 1 + length));
  const checksum = ((c & 0xffff) ^ Number((BigInt(length) * BigInt(c)) & 0xffffffffn)) >>> 0;
  new DataView(bytes.buffer).setUint32(1 + length, checksum, false);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("").toUpperCase();
}

export function buildInspectLink(item: InspectItem): string {
  return INSPECT_LINK_PREFIX + inspectPayload(encodePreview(item));
}

export function inspectPayloadOf(link: string): string {
  let text = String(link ?? "").trim();
  try {
    text = decodeURIComponent(text);
  } catch {
    // keep the text as it is
  }
  const m = /csgo_econ_action_preview\s+([0-9a-z]*)/i.exec(text);
  const hex = m?.[1] ?? "";
  if (!hex || hex.length % 2 !== 0 || !/^[0-9a-f]+$/i.test(hex)) throw new Error("The CS2 inspect payload is invalid.");
  return hex.toUpperCase();
}

export function inspectLinkOrEmpty(item: InspectItem | null | undefined): string {
  if (!item || !INSPECT_TYPES.has(String(item.type)) || (item.experimental_paint_source_catalog_id !== undefined && item.experimental_paint_source_catalog_id !== null)) return "";
  try {
    return buildInspectLink(item);
  } catch {
    return "";
  }
}

export interface InspectLaunchers {
  launchInspect?: (payload: string) => Promise<unknown>;
  openExternal?: (link: string) => Promise<unknown>;
  writeClipboardText?: (text: string) => Promise<unknown>;
}

export type InspectOutcome = { status: "launched"; value: string } | { status: "command-copied"; value: string };

export async function launchInspect(item: InspectItem, launchers: InspectLaunchers): Promise<InspectOutcome> {
  const link = buildInspectLink(item);
  const payload = inspectPayloadOf(link);
  let failure: unknown = null;
  if (launchers.launchInspect) {
    try {
      await launchers.launchInspect(payload);
      return { status: "launched", value: link };
    } catch (error) {
      failure = error;
    }
  }
  if (launchers.openExternal) {
    try {
      await launchers.openExternal(link);
      return { status: "launched", value: link };
    } catch (error) {
      failure = error;
    }
  }
  if (launchers.writeClipboardText) {
    const command = INSPECT_COMMAND_PREFIX + payload;
    await launchers.writeClipboardText(command);
    return { status: "command-copied", value: command };
  }
  throw failure ?? new Error("CS2 inspect launcher is unavailable.");
}

export const ITEM_VIEWER_ORIGIN = "https://cs2-item-viewer.example";

// Address of the outside 3D item viewer for a catalog item, or "" without a catalog id.
export function itemViewerUrl(item: InspectItem | null | undefined, origin = ITEM_VIEWER_ORIGIN): string {
  if (!item || !isInt(item.catalog_id)) return "";
  const viewer: Record<string, unknown> = { id: item.catalog_id };
  if (isNum(item.paint_wear)) viewer.wear = Math.round(item.paint_wear * 1e6) / 1e6;
  if (isNum(item.paint_seed)) viewer.seed = Math.trunc(item.paint_seed);
  if (typeof item.custom_name === "string" && item.custom_name !== "") viewer.nameTag = item.custom_name;
  if (Array.isArray(item.stickers) && item.stickers.length > 0) {
    const stickers: Record<string, unknown> = {};
    item.stickers.forEach((raw, i) => {
      const s = asRecord(raw);
      if (!s || !isInt(s.catalog_id)) return;
      stickers[String(isInt(s.slot) ? s.slot : i)] = { id: s.catalog_id, wear: s.wear };
    });
    viewer.stickers = stickers;
  }
  const query = new URLSearchParams({ halfRotation: "1", bg: "0", item: JSON.stringify(viewer) });
  return `${origin}/view?${query.toString()}`;
}
