/*
 * Keeps the keys in declared order for matching by position, with a name index beside them that
 * shares the same key objects.
 */
#include "tessel/event/game_event_definition.h"

#include <utility>

namespace tessel::event {

GameEventDefinition::GameEventDefinition(std::string name, std::vector<std::shared_ptr<const GameEventKey>> keys)
    : name_(std::move(name)), keys_(std::move(keys)) {
  keys_by_name_.reserve(keys_.size());
  // Loops over keys_, since the parameter is already moved from.
  for (const auto& key : keys_) keys_by_name_.insert_or_assign(key->name, key);
}

const GameEventKey* GameEventDefinition::find_key(std::string_view name) const {
  auto it = keys_by_name_.find(name);
  return it == keys_by_name_.end() ? nullptr : it->second.get();
}

}  // namespace tessel::event
