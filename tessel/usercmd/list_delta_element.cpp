#include "tessel/usercmd/list_delta_element.h"

namespace tessel::usercmd {

std::optional<uint64_t> ListDeltaElement::take_header() {
  proto::wire::WireReader peek = reader_;
  const uint64_t first = peek.read_varint();
  if (!peek.ok() || (first & 7) != 7) return std::nullopt;  // not a header: left for next_entry
  reader_ = peek;
  return first >> 3;
}

bool ListDeltaElement::next_entry(uint64_t& index, std::span<const uint8_t>& payload) {
  if (malformed_ || reader_.at_end()) return false;
  const uint64_t key = reader_.read_varint();
  if (reader_.ok() && (key & 7) == 2) {
    payload = reader_.read_length_delimited();
    if (reader_.ok()) {
      index = key >> 3;
      return true;
    }
  }
  malformed_ = true;
  return false;
}

}  // namespace tessel::usercmd
