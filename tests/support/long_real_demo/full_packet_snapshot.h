// A full packet of the current model: every string table as it stands and a complete
// packet-entities message (the writer's snapshot), inside the inner-message layout of the
// recording's own full packet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"

namespace tessel::parser {
class Context;
}

namespace vantora::testing {

// `layout`: the recording's full-packet payload; its packet's inner messages are kept in
// order, with the packet entities replaced by the snapshot and the net tick set to `tick`.
// Writes the payload of a full-packet frame to `out`.
tessel::Status build_full_packet(const tessel::parser::Context& ctx, uint32_t tick, std::span<const uint8_t> layout,
                                 std::vector<uint8_t>& out);

}  // namespace vantora::testing
