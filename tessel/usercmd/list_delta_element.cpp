/*
 * Parses an element front to back: the header is tried on a copy of the reader, which is kept only
 * on a match, while entries advance the reader itself.
 */
#include "tessel/usercmd/list_delta_element.h"

namespace tessel::usercmd {

using proto::wire::tag_field_number;
using proto::wire::tag_wire_type;
using proto::wire::WireType;

std::optional<uint64_t> ListDeltaElement::take_header() {
  proto::wire::WireReader peek = reader_;
  const uint64_t first = peek.read_varint();
  // Not a header: left for next_entry.
  if (!peek.ok() || tag_wire_type(first) != WireType::DeltaMarker) return std::nullopt;
  reader_ = peek;
  // A header varint of 31 has low bits 7 and declares length 31 >> 3 = 3.
  return tag_field_number(first);
}

bool ListDeltaElement::next_entry(uint64_t& index, std::span<const uint8_t>& payload) {
  if (malformed_ || reader_.at_end()) return false;
  const uint64_t key = reader_.read_varint();
  if (reader_.ok() && tag_wire_type(key) == WireType::LengthDelimited) {
    payload = reader_.read_length_delimited();
    if (reader_.ok()) {
      index = tag_field_number(key);
      return true;
    }
  }
  // Sticks, so later calls return false without reading.
  malformed_ = true;
  return false;
}

}  // namespace tessel::usercmd
