/*
 * Turns the textual name of an interest into its bit. A constant table pairs names with bits, and
 * the lookup scans it from the top for an exact match.
 */
#include "tessel/parser/interests.h"

namespace tessel::parser {
namespace {

struct NamedBit {
  std::string_view name;
  Interests bit;
};

// Kept in step by hand with the constants of Interests: a constant without a row here still works
// as a bit but cannot be found by name.
constexpr NamedBit kNamedBits[] = {
    {"DEMO_MESSAGE", Interests::DEMO_MESSAGE},
    {"NET_MESSAGE", Interests::NET_MESSAGE},
    {"SVC_MESSAGE", Interests::SVC_MESSAGE},
    {"BASE_USER_MESSAGE", Interests::BASE_USER_MESSAGE},
    {"BASE_GAME_EVENT", Interests::BASE_GAME_EVENT},
    {"TICK_START", Interests::TICK_START},
    {"TICK_END", Interests::TICK_END},
    {"ENTITY_STATE", Interests::ENTITY_STATE},
    {"ENTITY_EVENTS", Interests::ENTITY_EVENTS},
    {"STRING_TABLE_STATE", Interests::STRING_TABLE_STATE},
    {"STRING_TABLE_ENTRIES", Interests::STRING_TABLE_ENTRIES},
    {"REPLAY_END", Interests::REPLAY_END},
    {"CS2_USER_MESSAGE", Interests::CS2_USER_MESSAGE},
    {"CS2_GAME_EVENT", Interests::CS2_GAME_EVENT},
};

}  // namespace

std::optional<Interests> Interests::from_name(std::string_view name) {
  for (const NamedBit& b : kNamedBits)
    if (b.name == name) return b.bit;
  // Joined text such as "TICK_START|TICK_END" equals no single row and ends here too.
  return std::nullopt;
}

}  // namespace tessel::parser
