#include "kestrix/parser/second_pass/message_kind.h"

#include <array>

namespace kestrix::second_pass {
namespace {

struct IdRange {
  uint16_t first;
  uint16_t last;
};

// The known message ids, as inclusive ranges in ascending order.
constexpr IdRange kKnownIds[] = {
    {0, 1},     {3, 9},     {11, 13},   {15, 15},   {40, 63},   {70, 72},   {74, 77},   {101, 107},
    {110, 111}, {113, 122}, {124, 125}, {128, 128}, {130, 132}, {134, 135}, {142, 146}, {148, 151},
    {153, 166}, {200, 212}, {301, 310}, {312, 336}, {339, 341}, {345, 359}, {361, 376}, {379, 381},
    {383, 383}, {385, 388}, {450, 453},
};

constexpr std::array<uint8_t, kMessageKindTableSize> build_table() {
  std::array<uint8_t, kMessageKindTableSize> table{};
  uint8_t kind = 0;
  for (const IdRange& range : kKnownIds)
    for (uint32_t id = range.first; id <= range.last; ++id) table[id] = ++kind;
  return table;
}

constexpr std::array<uint8_t, kMessageKindTableSize> kTable = build_table();

static_assert(kTable[453] == kKnownMessageKinds, "the known ids give kinds 1..188");
static_assert(kTable[40] == kKindServerInfo && kTable[44] == kKindCreateStringTable &&
              kTable[45] == kKindUpdateStringTable && kTable[51] == kKindClearAllStringTables &&
              kTable[205] == kKindGameEventList);

}  // namespace

uint8_t message_kind_of(uint32_t message_id) {
  return message_id < kMessageKindTableSize ? kTable[message_id] : 0;
}

}  // namespace kestrix::second_pass
