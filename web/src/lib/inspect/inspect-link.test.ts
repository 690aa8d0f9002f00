import { describe, expect, it } from "vitest";
import { buildInspectLink, encodePreview, floatBits, inspectLinkOrEmpty, inspectPayload, inspectPayloadOf, itemViewerUrl, launchInspect } from "./inspect-link";
import { CEconItemPreviewDataBlock } from "./preview-data-block";
import { crc32 } from "./crc32";

const hex = (b: Uint8Array) => Array.from(b, (x) => x.toString(16).padStart(2, "0")).join(" ").toUpperCase();
const base = { def_index: 7, paint_index: 44, paint_wear: 0.15, paint_seed: 661 };

describe("inspect payload", () => {
  it("reproduces the reference vector byte for byte", () => {
    expect(floatBits(0.15)).toBe(0x3e19999a);
    const encoded = encodePreview(base);
    expect(hex(encoded)).toBe("18 07 20 2C 38 9A B3 E6 F0 03 40 95 05");
    expect(crc32(new Uint8Array([0, ...encoded]))).toBe(0x34b41684);
    expect(inspectPayload(encoded)).toBe("001807202C389AB3E6F003409505AD253230");
    expect(buildInspectLink(base)).toBe("steam://rungame/730/76561202255233023/+csgo_econ_action_preview%20001807202C389AB3E6F003409505AD253230");
  });

  it.each([
    ["wear 1.0", { paint_wear: 1 }, null],
    ["wear 1.0001", { paint_wear: 1.0001 }, "paint_wear must be between 0 and 1."],
    ["seed 1000", { paint_seed: 1000 }, null],
    ["seed 1001", { paint_seed: 1001 }, "paint_seed must be between 0 and 1000."],
    ["definition 0", { def_index: 0 }, "def_index is outside the supported range."],
    ["paint kit 2^32", { paint_index: 4294967296 }, "paint_index is outside the supported range."],
    ["untrusted finish", { finish_known: false }, "The Demo does not contain a trustworthy paint kit for this item."],
  ])("%s", (_n, change, error) => {
    const run = () => buildInspectLink({ ...base, ...change });
    if (error) expect(run).toThrow(error);
    else expect(run()).toMatch(/^steam:\/\//);
  });

  it("truncates a seed of 12.9 to 12 and reads the item's other field names", () => {
    const decoded = CEconItemPreviewDataBlock.fromBinary(encodePreview({ def: 9, index: 0, wear: "x", seed: 12.9 }));
    expect(decoded).toMatchObject({ defindex: 9, paintindex: 0, paintwear: 0, paintseed: 12 });
  });

  it("encodes only the first five stickers, skips one without an id and keeps later slots", () => {
    const stickers = [
      { sticker_id: 11, wear: 0.5, x: 0.1, offset: { y: 0.2 } },
      { kit_id: 0 },
      { stickerId: 13, slot: 4, scale: 1.5, rotation: 90, wear: 3 },
      { paint_index: 14 },
      { sticker_id: 15 },
      { sticker_id: 16 },
    ];
    const decoded = CEconItemPreviewDataBlock.fromBinary(encodePreview({ ...base, stickers }));
    expect(decoded.stickers.map((s) => [s.slot, s.stickerId])).toEqual([[0, 11], [4, 13], [3, 14], [4, 15]]);
    expect(decoded.stickers[0].wear).toBeCloseTo(0.5);
    expect(decoded.stickers[0].offsetX).toBeCloseTo(0.1);
    expect(decoded.stickers[0].offsetY).toBeCloseTo(0.2);
    expect(decoded.stickers[1]).toMatchObject({ scale: 1.5, rotation: 90 });
    expect(decoded.stickers[1].wear).toBeUndefined();
  });

  it("a StatTrak count of 0 still sets quality 9 and the kill-eater fields; a name tag and charm are carried", () => {
    const decoded = CEconItemPreviewDataBlock.fromBinary(encodePreview({ ...base, stat_trak: 0, custom_name: "Ace", keychains: [{ definitionId: 36, seed: 77, offset_z: 1.25 }] }));
    expect(decoded).toMatchObject({ quality: 9, killeaterscoretype: 0, killeatervalue: 0, customname: "Ace" });
    expect(decoded.keychains).toHaveLength(1);
    expect(decoded.keychains[0]).toMatchObject({ slot: 0, stickerId: 36, pattern: 77, offsetZ: 1.25 });
    expect(CEconItemPreviewDataBlock.fromBinary(encodePreview(base)).quality).toBeUndefined();
  });
});

describe("inspect links from text", () => {
  it.each([
    ["a link", "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%20001807202c389ab3e6f003409505ad253230", "001807202C389AB3E6F003409505AD253230"],
    ["a console command", "  csgo_econ_action_preview 0a1b ", "0A1B"],
    ["an odd length", "csgo_econ_action_preview 0A1", null],
    ["no digits", "csgo_econ_action_preview xyz", null],
    ["a broken escape keeps the text", "%E0%A4%A csgo_econ_action_preview 00AA", "00AA"],
  ])("%s", (_n, text, payload) => {
    if (payload === null) expect(() => inspectPayloadOf(text)).toThrow("The CS2 inspect payload is invalid.");
    else expect(inspectPayloadOf(text)).toBe(payload);
  });

  it("offers a link only for weapons, knives and gloves without an experimental finish", () => {
    expect(inspectLinkOrEmpty({ ...base, type: "melee" })).not.toBe("");
    expect(inspectLinkOrEmpty({ ...base, type: "agent" })).toBe("");
    expect(inspectLinkOrEmpty({ ...base, type: "weapon", experimental_paint_source_catalog_id: 5 })).toBe("");
    expect(inspectLinkOrEmpty({ ...base, type: "weapon", paint_seed: 5000 })).toBe("");
  });
});

describe("inspect launch", () => {
  const fail = (message: string) => async () => {
    throw new Error(message);
  };
  it("falls from the backend to the opener, then to copying the console command", async () => {
    const opened: string[] = [];
    expect(await launchInspect(base, { launchInspect: fail("backend down"), openExternal: async (l) => void opened.push(l) })).toEqual({ status: "launched", value: buildInspectLink(base) });
    expect(opened).toHaveLength(1);
    const copied: string[] = [];
    const outcome = await launchInspect(base, { launchInspect: fail("backend down"), writeClipboardText: async (t) => void copied.push(t) });
    expect(outcome).toEqual({ status: "command-copied", value: "csgo_econ_action_preview 001807202C389AB3E6F003409505AD253230" });
    expect(copied).toEqual([outcome.value]);
  });

  it("throws the last failure, or that no launcher exists", async () => {
    await expect(launchInspect(base, { launchInspect: fail("a"), openExternal: fail("b") })).rejects.toThrow("b");
    await expect(launchInspect(base, {})).rejects.toThrow("CS2 inspect launcher is unavailable.");
    await expect(launchInspect({ ...base, paint_wear: 2 }, { openExternal: async () => undefined })).rejects.toThrow("paint_wear must be between 0 and 1.");
  });
});

describe("3D viewer address", () => {
  it("carries the catalog id, rounded wear, seed, name tag and stickers with catalog ids", () => {
    const url = new URL(itemViewerUrl({ catalog_id: 1200, paint_wear: 0.123456789, paint_seed: 9.7, custom_name: "Ace", stickers: [{ catalog_id: 5, wear: 0.1 }, { slot: 3, catalog_id: 6 }, { catalog_id: "7" }] }, "https://viewer.test"));
    expect(url.pathname).toBe("/view");
    expect([url.searchParams.get("halfRotation"), url.searchParams.get("bg")]).toEqual(["1", "0"]);
    expect(JSON.parse(url.searchParams.get("item")!)).toEqual({ id: 1200, wear: 0.123457, seed: 9, nameTag: "Ace", stickers: { "0": { id: 5, wear: 0.1 }, "3": { id: 6 } } });
    expect(itemViewerUrl({ catalog_id: "1200" })).toBe("");
  });
});
