// Purchase and sale flags: each "item_purchase" row learns whether its item was sold before
// the player bought into the same inventory slot again; the "item_sold" rows then go.
#include <algorithm>
#include <map>
#include <optional>

#include "kestrix/parser/parse_demo.h"

namespace kestrix {
namespace {

using second_pass::EventFields;
using second_pass::EventRow;
using second_pass::VariantKind;

struct ItemEventKey {
  uint64_t steamid = 0;
  int32_t tick = 0;
  uint32_t inventory_slot = 0;
};

// Gives no key unless all three fields are present, hold a value and have exactly the expected
// kind. The kind is tested before each get, and an event without a key takes no part in the
// matching.
std::optional<ItemEventKey> item_event_key(const EventFields& fields) {
  const auto* tick = second_pass::find_event_field(fields, "tick");
  const auto* steamid = second_pass::find_event_field(fields, "steamid");
  const auto* slot = second_pass::find_event_field(fields, "inventory_slot");
  if (tick == nullptr || !tick->value || tick->value->kind() != VariantKind::I32) return std::nullopt;
  if (steamid == nullptr || !steamid->value || steamid->value->kind() != VariantKind::U64) return std::nullopt;
  if (slot == nullptr || !slot->value || slot->value->kind() != VariantKind::U32) return std::nullopt;
  return ItemEventKey{steamid->value->get<VariantKind::U64>(), tick->value->get<VariantKind::I32>(),
                      slot->value->get<VariantKind::U32>()};
}

// Ticks of the keys by (player, slot), ascending.
using TicksBySlot = std::map<std::pair<uint64_t, uint32_t>, std::vector<int32_t>>;

// Sorting each list lets next_tick use a binary search and makes the order of the events in the
// input irrelevant.
TicksBySlot ticks_by_slot(const std::vector<ItemEventKey>& keys) {
  TicksBySlot out;
  for (const ItemEventKey& k : keys) out[{k.steamid, k.inventory_slot}].push_back(k.tick);
  for (auto& [slot, ticks] : out) std::sort(ticks.begin(), ticks.end());
  return out;
}

// The smallest tick of the same player and slot strictly after `after`'s.
std::optional<int32_t> next_tick(const TicksBySlot& ticks, const ItemEventKey& after) {
  const auto it = ticks.find({after.steamid, after.inventory_slot});
  if (it == ticks.end()) return std::nullopt;
  // upper_bound skips ticks equal to the given one. For ticks {100, 300}, asking after 100 gives
  // 300 and asking after 300 gives nothing, so a purchase never finds itself as its own rebuy.
  const auto next = std::upper_bound(it->second.begin(), it->second.end(), after.tick);
  if (next == it->second.end()) return std::nullopt;
  return *next;
}

}  // namespace

// Collects every key before judging any purchase, because the deciding sale or rebuy may stand
// anywhere in the list. It has to run before remove_item_sold_events, which deletes the sales it
// reads.
void mark_sold_purchases(std::vector<EventRow>& events) {
  std::vector<ItemEventKey> purchases, sales;
  std::vector<std::pair<size_t, ItemEventKey>> keyed;
  for (size_t i = 0; i < events.size(); ++i) {
    const EventRow& row = events[i];
    if (row.name != "item_purchase" && row.name != "item_sold") continue;
    const auto key = item_event_key(row.fields);
    if (!key) continue;
    if (row.name == "item_purchase") {
      purchases.push_back(*key);
      // The index stays valid until the flag is written, since the function adds fields to rows
      // but neither adds nor removes rows.
      keyed.emplace_back(i, *key);
    } else {
      sales.push_back(*key);
    }
  }
  const TicksBySlot sale_ticks = ticks_by_slot(sales);
  const TicksBySlot purchase_ticks = ticks_by_slot(purchases);
  for (const auto& [index, key] : keyed) {
    const auto sale = next_tick(sale_ticks, key);
    const auto rebuy = next_tick(purchase_ticks, key);
    // Both a later sale and a later rebuy are needed. Bought at 100, sold at 200, bought again at
    // 300 gives true; without the purchase at 300, or with the sale also at 300, it is false.
    const bool sold = sale && rebuy && *sale < *rebuy;
    // A purchase with a key gets the field even when the answer is false; one without a key is
    // left with no such field.
    events[index].fields.emplace_back("was_sold", second_pass::Variant::boolean(sold));
  }
}

// Goes by name alone, so sales that had no usable key are removed too.
void remove_item_sold_events(std::vector<EventRow>& events) {
  std::erase_if(events, [](const EventRow& row) { return row.name == "item_sold"; });
}

}  // namespace kestrix
