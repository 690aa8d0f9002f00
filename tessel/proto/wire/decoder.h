// Generic table-driven decoder: reads an encoded message into its struct, keeping unknown
// fields, and reports failures as "failed to decode Protobuf message: " plus the trail of
// "<Message>.<field>: " steps from the outermost message down, then the reason.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tessel/error.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto::wire {

// Deepest nesting of messages accepted (the outermost message is level 1). The game's
// messages nest at most 4 deep; the cap keeps hostile input from exhausting the stack.
inline constexpr int kMaxNestingDepth = 100;

struct DecodeOptions {
  // Refuse a `string` field (not `bytes`) whose value is not well-formed UTF-8.
  bool strict_utf8 = false;
};

// Merges the encoded `bytes` into `message` (whose type `table` describes). String, bytes
// and unknown-field values are views into `bytes`: valid only while `bytes` is.
Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message,
                      const DecodeOptions& options = {});

}  // namespace tessel::proto::wire

namespace tessel::proto {

// Decodes `bytes` into a freshly reset `out`. Views in `out` borrow from `bytes`, so keep
// the input alive while `out` is used, or call make_owned() on the values you keep.
template <class M>
Status decode(std::span<const uint8_t> bytes, M& out) {
  out = M{};
  return wire::decode_message(bytes, M::kTable, &out);
}
// As decode, refusing string fields that are not well-formed UTF-8 ("invalid UTF-8 in string
// field" in the trail).
template <class M>
Status decode_strict_utf8(std::span<const uint8_t> bytes, M& out) {
  out = M{};
  return wire::decode_message(bytes, M::kTable, &out, wire::DecodeOptions{true});
}
template <class M>
Status decode(std::string_view bytes, M& out) {
  return decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
}

}  // namespace tessel::proto
