// Decoding of one item description (CEconItemPreviewDataBlock) or one of its sticker
// entries, as the item-drop and end-of-match messages carry them, through the tessel codec
// with a nesting budget and the failure wording the module reports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"
#include "tessel/proto/messages/econ_item_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/wire_format.h"

namespace kestrix::item_preview {

// Budgets the message loop passes: item drops hold their blocks directly, end-of-match
// data one level deeper inside each player's entry.
inline constexpr int kItemDropsNestingBudget = 100;
inline constexpr int kEndOfMatchItemsNestingBudget = 99;

// Decodes the length-delimited element at the front of `input` (its length prefix first),
// appends it to `blocks` and moves `input` past it. The element costs one level of
// `nesting_budget` and each sticker, keychain or variation inside it one more. Failures
// are ProtobufDecode errors "failed to decode Protobuf message: " + the field trail + one
// of "buffer underflow" (a value cut off by the end of its message), "delimited length
// exceeded" (a length prefix past the end of its message), "recursion limit reached",
// "invalid varint", "invalid tag value: 0", "unexpected end group tag", or the codec's own
// text for a wrong or invalid wire type; nothing is appended then and `input` is unchanged.
// Text values of the element are views into `input`'s bytes.
tessel::Status decode_item_preview(tessel::proto::wire::WireType wire_type,
                                   std::vector<tessel::proto::CEconItemPreviewDataBlock>& blocks,
                                   std::span<const uint8_t>& input, int nesting_budget);

// The same for one nested sticker entry.
tessel::Status decode_preview_sticker(tessel::proto::wire::WireType wire_type,
                                      std::vector<tessel::proto::CEconItemPreviewDataBlockSticker>& stickers,
                                      std::span<const uint8_t>& input, int nesting_budget);

// The module's wording of a codec failure reason.
const char* item_preview_failure_text(tessel::proto::wire::DecodeFailure failure);

}  // namespace kestrix::item_preview
