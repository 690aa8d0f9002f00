/*
 * Maps message type numbers to the class that decides how a packet message is dispatched, and
 * derives two values from server info. The number ranges overlap, so the order of the tests in the
 * classifier is part of its result. The server-info helpers report unusable input as 0 or nullopt
 * instead of failing.
 */
#include "tessel/parser/demo/message_class.h"

#include <charconv>

#include "tessel/entity/entity_entries.h"

namespace tessel::parser::demo {
namespace {

// Values of the game's ECstrike15UserMessages enumeration.
bool is_cs2_user_message(uint32_t t) {
  return (t >= 301 && t <= 310) || (t >= 312 && t <= 336) || (t >= 339 && t <= 341) || (t >= 345 && t <= 359) ||
         (t >= 361 && t <= 376) || (t >= 379 && t <= 381) || t == 383 || (t >= 385 && t <= 389);
}

// Values of the game's EBaseUserMessages enumeration.
bool is_base_user_message(uint32_t t) {
  return t == 101 || (t >= 104 && t <= 107) || t == 110 || t == 111 || (t >= 113 && t <= 122) || t == 124 || t == 125 ||
         t == 128 || (t >= 130 && t <= 132) || t == 134 || t == 135 || (t >= 142 && t <= 146) ||
         (t >= 148 && t <= 151) || (t >= 153 && t <= 168) || t == 200;
}

}  // namespace

MessageClass classify_message(uint32_t t) {
  if (is_cs2_user_message(t)) return MessageClass::Cs2UserMessage;
  if (t >= 450 && t <= 453) return MessageClass::Cs2GameEvent;
  // 73 lies inside the second range but is left out, and no later test takes it, so it ends as
  // Ignored.
  if (((t >= 40 && t <= 63) || (t >= 70 && t <= 77)) && t != 73) return MessageClass::Svc;
  // Must stay ahead of the 200 to 214 test: 200 satisfies both and counts as a user message.
  if (is_base_user_message(t)) return MessageClass::BaseUserMessage;
  if (t >= 200 && t <= 214) return MessageClass::BaseGameEvent;
  // Bit t of the mask admits type t; bits 2, 10 and 14 are clear. Testing t <= 15 first also keeps
  // the shift below the width of the type.
  if (t <= 15 && ((0xBBFBu >> t) & 1u) != 0) return MessageClass::Net;
  return MessageClass::Ignored;
}

uint32_t class_id_width(std::optional<int32_t> max_classes) {
  // A negative count must stop here, as the cast below would turn it into a huge one.
  if (!max_classes || *max_classes <= 0) return 0;
  return entity::class_id_bits(static_cast<uint64_t>(*max_classes));
}

std::optional<uint32_t> parse_game_build(std::string_view game_dir) {
  const size_t start = game_dir.find("unknown");
  if (start == std::string_view::npos) return std::nullopt;
  // Skips the 7 characters of "unknown".
  const size_t digits = start + 7;
  const size_t slash = game_dir.find('/', digits);
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view text = game_dir.substr(digits, slash - digits);
  // from_chars accepts no '+', so one is dropped; a second one fails the digit test below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects values above 32 bits through ec, and partial numbers through end: "12a5" stops at 'a'.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tessel::parser::demo
