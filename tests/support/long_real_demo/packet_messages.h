// The inner messages of a demo packet (bit-packed type, size, bytes): walking them, and
// writing a packet anew with some of them replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "tessel/error.h"

namespace vantora::testing {

// Calls `visit` with each message's type and bytes (valid during the call) in order. A
// message running past the end of the packet is IoError.
tessel::Status visit_packet_messages(std::span<const uint8_t> data,
                                     const std::function<tessel::Status(uint32_t, std::span<const uint8_t>)>& visit);

// Writes the packet to `out` message by message; `replace` may fill its buffer with a new
// form of a message and return true, or return false to keep the message as it is.
using MessageReplacer = std::function<tessel::Result<bool>(uint32_t, std::span<const uint8_t>, std::vector<uint8_t>&)>;
tessel::Status rebuild_packet(std::span<const uint8_t> data, const MessageReplacer& replace, std::vector<uint8_t>& out);

}  // namespace vantora::testing
