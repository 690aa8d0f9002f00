// The message loop of a packet: reads each inner message's id and size, skips what the parse
// does not want without copying it, copies the rest into the reusable message buffer and
// hands it to its handler; after the last message the held-back game events get their rows.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"

namespace tessel::stream {
class SliceReader;
}

namespace kestrix::second_pass {

struct SecondPassParser;

// Whether the message loop reads a message of this kind (the rest is skipped unread).
bool message_is_read(const SecondPassParser& parser, uint8_t kind, bool parse_entities);

// `reader` is positioned at the packet's first bit. Errors: FailedByteRead for a payload that
// runs past the end of the packet, and every handler's error (messages after it are not read
// and the held-back events are dropped).
Status run_message_loop(SecondPassParser& parser, tessel::stream::SliceReader& reader,
                        std::vector<uint8_t>& message_buffer, bool parse_entities, bool from_full_packet);

}  // namespace kestrix::second_pass
