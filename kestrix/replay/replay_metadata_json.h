// The metadata block of the binary replay stream: the caller's JSON object with the stream's
// own keys set, written compactly with every object's keys in ascending byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

// Fails with "invalid metadata JSON: " + the JSON reader's text, "metadata JSON must be an
// object", or "serialize replay binary metadata failed: " + the JSON writer's text.
ReplayResult<std::string> build_replay_metadata(std::string_view metadata_json, uint64_t frame_count,
                                                                uint64_t row_count,
                                                                const std::vector<std::string>& strings);

}  // namespace kestrix::replay
