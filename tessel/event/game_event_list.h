// GameEventList: the legacy game events the server declared (id -> shared definition),
// replaced as a whole by every event-list message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "tessel/event/game_event_definition.h"

namespace tessel::proto {
struct CSvcMsgGameEventList;
}

namespace tessel::event {

class GameEventList {
 public:
  using Map = std::unordered_map<int32_t, std::shared_ptr<const GameEventDefinition>>;

  GameEventList() = default;
  // Builds the list from a decoded event-list message; a later descriptor with an id already
  // seen replaces the earlier one. Never fails.
  explicit GameEventList(const proto::CSvcMsgGameEventList& message);

  // Null when the id is not declared.
  const GameEventDefinition* find(int32_t id) const {
    auto it = definitions_.find(id);
    return it == definitions_.end() ? nullptr : it->second.get();
  }
  // (id, definition) entries in no particular order.
  const Map& definitions() const { return definitions_; }
  size_t size() const { return definitions_.size(); }
  bool empty() const { return definitions_.empty(); }

  // Two-column text table (id, name), ascending id, no heading row.
  std::string display() const;

 private:
  Map definitions_;
};

}  // namespace tessel::event
