// Packet-entities rewriting: the writer walks each packet-entities message with its own
// entity model, decodes only entities that rewriters track or rewrite, and rebuilds the
// entity data from the recorded edits, copying every other bit.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"
#include "tessel/parser/demo/writer/entity.h"

namespace tessel::parser::demo::writer {

// Splices the edits of `state` (replacements, then injections, stably sorted by start bit)
// into `data` and returns the new entity data; the edit lists are left empty. Bits between
// edits are copied, never decoded. Errors: "overlapping entity field rewrites" and the
// encoders' failures, as IoError.
Result<std::vector<uint8_t>> rewrite_entity_data(std::span<const uint8_t> data, EntityRewriteState& state);

}  // namespace tessel::parser::demo::writer
