// The three fields of a packet-entities message the second pass uses, read without decoding
// the rest of the message into memory.
#pragma once

#include <cstdint>
#include <span>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::second_pass {

struct PacketEntitiesFields {
  int32_t updated_entries = 0;          // absent: 0
  std::span<const uint8_t> entity_data;  // a view into the payload; absent: empty
  bool visibility_bits = false;          // has_pvs_vis_bits_deprecated present and not 0
};

// MalformedMessage exactly when the payload does not decode as a CSVCMsg_PacketEntities (every
// field is read and checked as a whole decode checks it, nested messages included).
Result<PacketEntitiesFields> read_packet_entities_fields(std::span<const uint8_t> payload);

}  // namespace kestrix::second_pass
