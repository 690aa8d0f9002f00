// The game's item preview message, as its protocol-buffer definition gives it (names, field
// numbers and types), for the protobuf-ts runtime. Fields are listed in number order, so
// they are written in that order; an optional field is written whenever it is set.
import { LongType, MessageType, RepeatType, ScalarType, type PartialFieldInfo } from "@protobuf-ts/runtime";

export interface PreviewSticker {
  slot?: number;
  stickerId?: number;
  wear?: number;
  scale?: number;
  rotation?: number;
  tintId?: number;
  offsetX?: number;
  offsetY?: number;
  offsetZ?: number;
  pattern?: number;
  highlightReel?: number;
  wrappedSticker?: number;
}

export interface PreviewDataBlock {
  accountid?: number;
  itemid?: bigint;
  defindex?: number;
  paintindex?: number;
  rarity?: number;
  quality?: number;
  paintwear?: number;
  paintseed?: number;
  killeaterscoretype?: number;
  killeatervalue?: number;
  customname?: string;
  stickers: PreviewSticker[];
  inventory?: number;
  origin?: number;
  questid?: number;
  dropreason?: number;
  musicindex?: number;
  entindex?: number;
  petindex?: number;
  keychains: PreviewSticker[];
  style?: number;
  variations: PreviewSticker[];
  upgradeLevel?: number;
}

const u32 = (no: number, name: string, localName?: string): PartialFieldInfo => ({ no, name, localName, kind: "scalar", opt: true, T: ScalarType.UINT32 });
const f32 = (no: number, name: string, localName?: string): PartialFieldInfo => ({ no, name, localName, kind: "scalar", opt: true, T: ScalarType.FLOAT });

export const CEconItemPreviewDataBlock_Sticker = new MessageType<PreviewSticker>("CEconItemPreviewDataBlock.Sticker", [
  u32(1, "slot"),
  u32(2, "sticker_id", "stickerId"),
  f32(3, "wear"),
  f32(4, "scale"),
  f32(5, "rotation"),
  u32(6, "tint_id", "tintId"),
  f32(7, "offset_x", "offsetX"),
  f32(8, "offset_y", "offsetY"),
  f32(9, "offset_z", "offsetZ"),
  u32(10, "pattern"),
  u32(11, "highlight_reel", "highlightReel"),
  u32(12, "wrapped_sticker", "wrappedSticker"),
]);

const stickers = (no: number, name: string): PartialFieldInfo => ({ no, name, kind: "message", repeat: RepeatType.UNPACKED, T: () => CEconItemPreviewDataBlock_Sticker });

export const CEconItemPreviewDataBlock = new MessageType<PreviewDataBlock>("CEconItemPreviewDataBlock", [
  u32(1, "accountid"),
  { no: 2, name: "itemid", kind: "scalar", opt: true, T: ScalarType.UINT64, L: LongType.BIGINT },
  u32(3, "defindex"),
  u32(4, "paintindex"),
  u32(5, "rarity"),
  u32(6, "quality"),
  u32(7, "paintwear"),
  u32(8, "paintseed"),
  u32(9, "killeaterscoretype"),
  u32(10, "killeatervalue"),
  { no: 11, name: "customname", kind: "scalar", opt: true, T: ScalarType.STRING },
  stickers(12, "stickers"),
  u32(13, "inventory"),
  u32(14, "origin"),
  u32(15, "questid"),
  u32(16, "dropreason"),
  u32(17, "musicindex"),
  { no: 18, name: "entindex", kind: "scalar", opt: true, T: ScalarType.INT32 },
  u32(19, "petindex"),
  stickers(20, "keychains"),
  u32(21, "style"),
  stickers(22, "variations"),
  u32(23, "upgrade_level", "upgradeLevel"),
]);
