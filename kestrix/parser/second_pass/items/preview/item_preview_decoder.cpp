/*
 * Decodes one length-prefixed element from the front of a byte span and appends it to a vector.
 * Both public functions forward to one template, which checks wire type and budget, reads the
 * prefix, and lets the codec fill the message from its field table. Failure reasons from either
 * stage go through the same wording function.
 */
#include "kestrix/parser/second_pass/items/preview/item_preview_decoder.h"

#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/wire_reader.h"

namespace kestrix::item_preview {
namespace {

using tessel::proto::wire::DecodeFailure;
using tessel::proto::wire::WireReader;
using tessel::proto::wire::WireType;

// Output and input are touched only after the last step that can fail, which is how a failed call
// leaves both unchanged.
template <class Message>
tessel::Status decode_element(WireType wire_type, std::vector<Message>& out, std::span<const uint8_t>& input,
                              int nesting_budget) {
  using tessel::proto::wire::decode_failure_error;
  if (wire_type != WireType::LengthDelimited) {
    return decode_failure_error(item_preview_failure_text(DecodeFailure::WrongWireType));
  }
  if (nesting_budget <= 0) return decode_failure_error(item_preview_failure_text(DecodeFailure::NestingTooDeep));
  WireReader reader(input);
  std::span<const uint8_t> body;
  if (const auto failure = tessel::proto::wire::read_length_prefixed(reader, body)) {
    return decode_failure_error(item_preview_failure_text(*failure));
  }
  Message element;
  // The budget is passed on undiminished, and nested messages are charged inside the codec: 2 is
  // enough for a block with stickers, 1 only for a block without them.
  VANTORA_TRY(tessel::proto::wire::decode_message(body, Message::kTable, &element, nesting_budget,
                                                 &item_preview_failure_text));
  out.push_back(std::move(element));
  // The offset covers prefix and body, so {0x02, 0x18, 0x01} moves the input by 3.
  input = input.subspan(reader.offset());
  return tessel::ok();
}

}  // namespace

const char* item_preview_failure_text(DecodeFailure failure) {
  switch (failure) {
    case DecodeFailure::Truncated:
      return "buffer underflow";
    case DecodeFailure::LengthExceeded:
      return "delimited length exceeded";
    case DecodeFailure::InvalidVarint:
      return "invalid varint";
    case DecodeFailure::FieldNumberZero:
      return "invalid tag value: 0";
    case DecodeFailure::UnexpectedEndGroup:
      return "unexpected end group tag";
    case DecodeFailure::NestingTooDeep:
      return "recursion limit reached";
    // These reasons keep the codec's own text.
    case DecodeFailure::WrongWireType:
    case DecodeFailure::InvalidWireType:
    case DecodeFailure::FieldNumberTooLarge:
    case DecodeFailure::InvalidUtf8:
      return tessel::proto::wire::decode_failure_text(failure);
  }
  // Reached only for a value that is none of the enumerators above.
  return tessel::proto::wire::decode_failure_text(failure);
}

tessel::Status decode_item_preview(WireType wire_type, std::vector<tessel::proto::CEconItemPreviewDataBlock>& blocks,
                                   std::span<const uint8_t>& input, int nesting_budget) {
  return decode_element(wire_type, blocks, input, nesting_budget);
}

tessel::Status decode_preview_sticker(WireType wire_type,
                                      std::vector<tessel::proto::CEconItemPreviewDataBlockSticker>& stickers,
                                      std::span<const uint8_t>& input, int nesting_budget) {
  return decode_element(wire_type, stickers, input, nesting_budget);
}

}  // namespace kestrix::item_preview
