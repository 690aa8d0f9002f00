// Classes of the inner messages of a demo packet by type number, and the two values the
// parser reads out of server info (class-id width, game build).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel::parser::demo {

// In the order in which they are tested; the first match wins.
enum class MessageClass : uint8_t {
  Cs2UserMessage,
  Cs2GameEvent,
  Svc,
  BaseUserMessage,
  BaseGameEvent,
  Net,
  Ignored,
};

MessageClass classify_message(uint32_t type);

// Bits of a class id in packet entities: floor(log2(max_classes)) + 1; 0 for none or <= 0.
uint32_t class_id_width(std::optional<int32_t> max_classes);

// The build number between "unknown" and the next "/" of the server's game directory, when
// that text is an unsigned 32-bit decimal number (optional leading '+').
std::optional<uint32_t> parse_game_build(std::string_view game_dir);

}  // namespace tessel::parser::demo
