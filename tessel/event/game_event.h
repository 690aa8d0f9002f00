// GameEvent: one occurrence of a legacy game event, its values in declared key order, with
// names resolved through the GameEventList that was current when it arrived.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/error.h"
#include "tessel/event/event_value.h"
#include "tessel/event/game_event_list.h"

namespace tessel::proto {
struct CSvcMsgGameEvent;
}

namespace tessel::event {

class GameEvent {
 public:
  // One (key, value) pair of iteration.
  struct Item {
    const GameEventKey& key;
    const EventValue& value;
  };

  // Builds the values from the message by each value's own type code (the declared key types
  // play no part). `list` must outlive the event. Values with a type code outside 1..9 keep
  // their position but have no value: get_value reports their key as unknown and iteration
  // skips them, so no other value moves to another key.
  GameEvent(const proto::CSvcMsgGameEvent& message, const GameEventList& list);
  GameEvent(int32_t id, std::vector<EventValue> values, const GameEventList& list);

  int32_t id() const { return id_; }
  const std::vector<EventValue>& values() const { return values_; }
  // Null when the current list does not declare the id.
  const GameEventDefinition* definition() const { return list_->find(id_); }
  // Empty for an undeclared id.
  std::string_view name() const;
  // Calls f(Item) for each position held by both the declared keys and the values.
  template <typename F>
  void for_each(F&& f) const {
    const GameEventDefinition* def = definition();
    if (def == nullptr) return;
    const size_t n = std::min(def->keys().size(), values_.size());
    for (size_t i = 0; i < n; ++i)
      if (!is_untyped(i)) f(Item{*def->keys()[i], values_[i]});
  }
  std::vector<Item> items() const;

  // The value of the key of that exact name; UnknownKey when the definition lacks the key,
  // the id is undeclared, or the event carries no value at the key's position.
  Result<const EventValue*> get_value(std::string_view key) const;

  // "Key" | "Value" row, then one row per item: key name, value debug form.
  std::string display() const;

 private:
  bool is_untyped(size_t position) const;

  std::vector<EventValue> values_;
  std::vector<uint32_t> untyped_;  // positions whose type code had no kind (normally empty)
  const GameEventList* list_;
  int32_t id_ = 0;
};

}  // namespace tessel::event
