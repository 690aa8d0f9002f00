// Generic table-driven decoder: reads an encoded message into its struct, keeping unknown
// fields, and reports failures as "failed to decode Protobuf message: " plus the trail of
// "<Message>.<field>: " steps from the outermost message down, then the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tessel/error.h"
#include "tessel/proto/wire/message_table.h"
#include "tessel/proto/wire/wire_reader.h"

namespace tessel::proto::wire {

// Deepest nesting of messages accepted (the outermost message is level 1). The game's
// messages nest at most 4 deep; the cap keeps hostile input from exhausting the stack.
inline constexpr int kMaxNestingDepth = 100;

// Why a decode failed; decode_failure_text gives the decoder's own wording of each.
enum class DecodeFailure : uint8_t {
  Truncated,            // a varint or fixed-width value cut off by the end of its message
  LengthExceeded,       // a length prefix running past the end of its message
  InvalidVarint,        // more than 10 bytes, or a 10th byte above 1
  WrongWireType,        // a known field on a wire type its kind does not use
  InvalidWireType,      // wire type 3 (start group), 6 or 7, or a marker on an unknown field
  UnexpectedEndGroup,   // wire type 4 (end group)
  FieldNumberZero,
  FieldNumberTooLarge,
  NestingTooDeep,       // the nesting budget is spent
};
const char* decode_failure_text(DecodeFailure failure);

// Reads a length prefix and the bytes it covers (a view into the reader's input); on
// failure says why: Truncated or InvalidVarint for the prefix itself, LengthExceeded for a
// length past the end of the input. The reader is then left unusable.
std::optional<DecodeFailure> read_length_prefixed(WireReader& r, std::span<const uint8_t>& out);

// The decode error of a message that failed for `reason` before any of its fields.
ParserError decode_failure_error(const char* reason);

// Merges the encoded `bytes` into `message` (whose type `table` describes). String, bytes
// and unknown-field values are views into `bytes`: valid only while `bytes` is.
Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message);

// The same with an explicit nesting budget (the number of message levels that `message`
// and what it contains may occupy, itself included: 0 fails at once) and the wording of the
// failure reason chosen by the caller; the error trail is the same as decode_message's.
Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int nesting_budget,
                      const char* (*failure_text)(DecodeFailure));

}  // namespace tessel::proto::wire

namespace tessel::proto {

// Decodes `bytes` into a freshly reset `out`. Views in `out` borrow from `bytes`, so keep
// the input alive while `out` is used, or call make_owned() on the values you keep.
template <class M>
Status decode(std::span<const uint8_t> bytes, M& out) {
  out = M{};
  return wire::decode_message(bytes, M::kTable, &out);
}
template <class M>
Status decode(std::string_view bytes, M& out) {
  return decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
}

}  // namespace tessel::proto
