// Reader over one element of a list delta (the input-history and sub-tick lists of a delta
// user command): an optional length header, then indexed entry payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tessel/proto/wire/wire_reader.h"

namespace tessel::usercmd {

// An element is a byte string of
//   - optionally, as its very first varint, a header H with H & 7 == 7: the list's new
//     length is H >> 3;
//   - then entries: a varint key K with K & 7 == 2 and index K >> 3, a varint length L
//     and L bytes, the delta of the list entry at that index.
// Views returned point into the element's bytes.
class ListDeltaElement {
 public:
  explicit ListDeltaElement(std::span<const uint8_t> bytes) : reader_(bytes) {}

  // The declared length when the element opens with a header (which is then consumed);
  // none otherwise. Call once, before the first next_entry().
  std::optional<uint64_t> take_header();

  // The next entry; false at the end of the element or when it is malformed (an entry key
  // of another wire type, a varint or a length that runs past the end): check malformed().
  bool next_entry(uint64_t& index, std::span<const uint8_t>& payload);

  bool malformed() const { return malformed_; }

 private:
  proto::wire::WireReader reader_;
  bool malformed_ = false;
};

}  // namespace tessel::usercmd
