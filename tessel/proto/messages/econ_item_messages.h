// Item description messages of the game coordinator that user messages embed.
// The comment above each struct is the game's message name, which error trails show.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// CEconItemPreviewDataBlock.Sticker (stickers, keychains and variations share it)
struct CEconItemPreviewDataBlockSticker {
  // Optional, so slot 0 can be told from a slot that was not sent.
  std::optional<uint32_t> slot;
  std::optional<uint32_t> sticker_id;
  std::optional<float> wear;
  std::optional<float> scale;
  std::optional<float> rotation;
  std::optional<uint32_t> tint_id;
  // The three offsets are independent; one can be present without the others, so check each before
  // combining them.
  std::optional<float> offset_x;
  std::optional<float> offset_y;
  std::optional<float> offset_z;
  std::optional<uint32_t> pattern;
  std::optional<uint32_t> highlight_reel;
  std::optional<uint32_t> wrapped_sticker;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

// CEconItemPreviewDataBlock
struct CEconItemPreviewDataBlock {
  std::optional<uint32_t> accountid;
  std::optional<uint64_t> itemid;
  std::optional<uint32_t> defindex;
  std::optional<uint32_t> paintindex;
  std::optional<uint32_t> rarity;
  std::optional<uint32_t> quality;
  // Delivered as uint32_t, whereas wear in a sticker is a float. Comparing or mixing the two
  // directly gives meaningless results.
  std::optional<uint32_t> paintwear;
  std::optional<uint32_t> paintseed;
  std::optional<uint32_t> killeaterscoretype;
  std::optional<uint32_t> killeatervalue;
  std::optional<wire::ProtoBytes> customname;
  // Empty when the data has no stickers; there is no separate absent state.
  std::vector<CEconItemPreviewDataBlockSticker> stickers;
  std::optional<uint32_t> inventory;
  std::optional<uint32_t> origin;
  std::optional<uint32_t> questid;
  std::optional<uint32_t> dropreason;
  std::optional<uint32_t> musicindex;
  // The one signed number in this struct, so a negative value survives; storing it in an unsigned
  // variable would turn -1 into 4294967295.
  std::optional<int32_t> entindex;
  std::optional<uint32_t> petindex;
  std::vector<CEconItemPreviewDataBlockSticker> keychains;
  std::optional<uint32_t> style;
  // Shares the sticker struct, so a member added there for one list appears in all three.
  std::vector<CEconItemPreviewDataBlockSticker> variations;
  std::optional<uint32_t> upgrade_level;
  wire::UnknownFields unknown_fields;
  static const wire::MessageTable kTable;
};

}  // namespace tessel::proto
