// Finds the message table for a demo frame command or a packet message type, so generic
// code (frame walkers, rewriters, fuzzers) can decode a payload without a switch of its own.
#pragma once

#include <cstdint>
#include <span>

#include "tessel/proto/wire/message_table.h"

namespace tessel::proto {

// Table of the message a frame of `command` carries (the compression bit 0x40 must be
// cleared first); DEM_SignonPacket carries a CDemoPacket. Null outside 0..18.
const wire::MessageTable* demo_command_table(uint32_t command);

// Table of the inner packet message of `type` (net_*, svc_*, game events, the user
// messages this library defines); null for types without a definition here.
const wire::MessageTable* packet_message_table(uint32_t type);

// Every top-level and nested message table defined in tessel/proto/messages.
std::span<const wire::MessageTable* const> all_message_tables();

}  // namespace tessel::proto
