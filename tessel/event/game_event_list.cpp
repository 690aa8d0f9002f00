/*
 * Turns a decoded event-list message into shared, immutable definitions keyed by id, with defaults
 * in place of absent fields, and prints them as a text table.
 */
#include "tessel/event/game_event_list.h"

#include <algorithm>
#include <vector>

#include "tessel/entity/text_table.h"
#include "tessel/proto/messages/server_messages.h"

namespace tessel::event {

GameEventList::GameEventList(const proto::CSvcMsgGameEventList& message) {
  definitions_.reserve(message.descriptors.size());
  for (const auto& descriptor : message.descriptors) {
    std::vector<std::shared_ptr<const GameEventKey>> keys;
    keys.reserve(descriptor.keys.size());
    for (size_t i = 0; i < descriptor.keys.size(); ++i) {
      const auto& key = descriptor.keys[i];
      // The index is the key's place in the descriptor, the same position at which an event
      // carries its value.
      keys.push_back(std::make_shared<const GameEventKey>(
          GameEventKey{key.name ? key.name->str() : std::string(), static_cast<int32_t>(i), key.type.value_or(0)}));
    }
    auto definition = std::make_shared<const GameEventDefinition>(
        descriptor.name ? descriptor.name->str() : std::string(), std::move(keys));
    definitions_.insert_or_assign(descriptor.eventid.value_or(0), std::move(definition));
  }
}

std::string GameEventList::display() const {
  std::vector<std::pair<int32_t, const GameEventDefinition*>> rows;
  rows.reserve(definitions_.size());
  // Borrowed pointers are enough here: definitions_ keeps its owners for the whole call.
  for (const auto& [id, definition] : definitions_) rows.emplace_back(id, definition.get());
  // Map keys are unique, so no ties arise and the output order is fixed, whatever the hash order.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  entity::TextTable table;
  for (const auto& [id, definition] : rows) table.add_row({std::to_string(id), definition->name()});
  return table.render();
}

}  // namespace tessel::event
