// Moves a repeated frame forward in time: its frame tick and every tick and user-command
// number inside it (net tick, packet entities, user commands, animation data).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"

namespace vantora::testing {

struct Renumbering {
  uint32_t ticks = 0;     // added to every tick
  int32_t commands = 0;   // added to every user-command number
};

// Writes the renumbered form of a decompressed packet (command 7 or 8) or animation-data
// (command 16) payload to `out`; other commands are copied unchanged. Inner messages that
// carry no tick are copied bit for bit.
tessel::Status renumber_frame_payload(uint32_t command, std::span<const uint8_t> payload, const Renumbering& shift,
                                      std::vector<uint8_t>& out);

}  // namespace vantora::testing
