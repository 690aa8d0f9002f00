// Generic table-driven encoder: writes declared fields in field-number order and each kept
// unknown field back where it was read, so an unedited decoded message re-encodes exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "tessel/proto/wire/message_table.h"
#include "tessel/proto/wire/wire_writer.h"

namespace tessel::proto::wire {

void encode_message(const MessageTable& table, const void* message, WireWriter& writer);

}  // namespace tessel::proto::wire

namespace tessel::proto {

// Appends the encoding of `message` to `out` (existing bytes are kept).
template <class M>
void encode(const M& message, std::vector<uint8_t>& out) {
  wire::WireWriter writer(out);
  wire::encode_message(M::kTable, &message, writer);
}

template <class M>
std::vector<uint8_t> encode(const M& message) {
  std::vector<uint8_t> out;
  encode(message, out);
  return out;
}

}  // namespace tessel::proto
