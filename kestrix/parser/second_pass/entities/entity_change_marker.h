// EntityChangeMarker: what an entity update noticed for the events derived from entity
// state (round end and start, match end, purchases and sales, player identity). The
// packet-entities handler collects them per message and hands the list over once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

enum class MarkerKind : uint8_t {
  RoundEndCountChange,  // old_value (the stored value before), value (the decoded one)
  RoundWinReason,       // reason
  RoundStart,
  MatchEnd,
  SellbackItem,         // value, entity_index, prop_id
  SellbackCost,
  SellbackDefinition,
  PurchaseCount,
  PurchaseDefinition,
  PlayerIdentity,       // entity_index of the controller
};

struct EntityChangeMarker {
  MarkerKind kind = MarkerKind::RoundStart;
  std::optional<Variant> old_value;
  Variant value;
  int32_t reason = 0;
  uint32_t entity_index = 0;
  uint32_t prop_id = 0;
};

using MarkerList = std::vector<EntityChangeMarker>;

}  // namespace kestrix::second_pass
