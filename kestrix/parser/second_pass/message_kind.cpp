/*
 * Computes the kind of every id below the table size at compile time, leaving one bounds check and
 * one array read per lookup.
 */
#include "kestrix/parser/second_pass/message_kind.h"

#include <array>

namespace kestrix::second_pass {
namespace {

constexpr std::array<uint8_t, kMessageKindTableSize> build_table() {
  std::array<uint8_t, kMessageKindTableSize> table{};
  for (uint32_t id = 0; id < kMessageKindTableSize; ++id) table[id] = kind_of_message(id);
  return table;
}

constexpr std::array<uint8_t, kMessageKindTableSize> kTable = build_table();

// Id 453 ends the last range.
static_assert(kTable[453] == kKnownMessageKinds, "the known ids give kinds 1..188");
}  // namespace

uint8_t message_kind_of(uint32_t message_id) {
  return message_id < kMessageKindTableSize ? kTable[message_id] : 0;
}

}  // namespace kestrix::second_pass
