// Full-packet entity snapshot: encodes the current entity model of a parser context as one
// complete, non-delta packet-entities message (a create entry per occupied slot).
#pragma once

#include <cstddef>

#include "tessel/error.h"

namespace tessel::proto {
struct CSvcMsgPacketEntities;
}
namespace tessel::parser {
class Context;
}

namespace tessel::parser::demo::writer {

// Overwrites the entity fields of `message` (entity data, counts, delta and baseline flags;
// every other field stays) with one create entry per occupied slot carrying every field that
// holds a value, and returns the number of entities written. On failure (IoError carrying
// the field-path codec's or an encoder's text) the message is left exactly as it was.
Result<size_t> materialize_full_packet_entities(const Context& ctx, proto::CSvcMsgPacketEntities& message);

}  // namespace tessel::parser::demo::writer
