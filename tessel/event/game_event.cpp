/*
 * Holds the values of one game event by position and finds them by key name through the event's
 * definition. Values are stored without names, so lookup goes from name to definition key to index
 * to value. Positions must therefore stay aligned with the definition, even for keys whose type is
 * not recognised. The event keeps a pointer to the list passed in, which must outlive it.
 */
#include "tessel/event/game_event.h"

#include <algorithm>

#include "tessel/entity/text_table.h"
#include "tessel/proto/messages/network_base_messages.h"

namespace tessel::event {

GameEvent::GameEvent(const proto::CSvcMsgGameEvent& message, const GameEventList& list)
    : list_(&list), id_(message.eventid.value_or(0)) {
  values_.reserve(message.keys.size());
  for (const auto& key : message.keys) {
    // Each branch appends exactly one value, keeping positions equal to those in the message. The
    // C++ type passed to emplace_back selects the EventValue kind; absent fields become zero,
    // false or empty text.
    switch (key.type.value_or(0)) {
      case proto::kEventKeyString:
        values_.emplace_back(key.val_string ? key.val_string->str() : std::string());
        break;
      case proto::kEventKeyFloat:
        values_.emplace_back(key.val_float.value_or(0.0f));
        break;
      case proto::kEventKeyLong:
      case proto::kEventKeyPlayerPawn:
        values_.emplace_back(key.val_long.value_or(0));
        break;
      case proto::kEventKeyShort:
      case proto::kEventKeyPlayerController:
        values_.emplace_back(key.val_short.value_or(0));
        break;
      case proto::kEventKeyByte:
        // Keeps the low 8 bits, so 300 becomes 44. The cast is needed to get a Byte, as the masked
        // result is wider than uint8_t.
        values_.emplace_back(static_cast<uint8_t>(key.val_byte.value_or(0) & 0xFF));
        break;
      case proto::kEventKeyBool:
        values_.emplace_back(key.val_bool.value_or(false));
        break;
      case proto::kEventKeyUint64:
        values_.emplace_back(key.val_uint64.value_or(0));
        break;
      default:
        // The position is noted before the placeholder is added, while size() still equals its
        // index. The placeholder is an empty String, so only untyped_ tells it from real empty
        // text.
        untyped_.push_back(static_cast<uint32_t>(values_.size()));
        values_.emplace_back();
        break;
    }
  }
}

// Leaves untyped_ empty, so all given values count as typed.
GameEvent::GameEvent(int32_t id, std::vector<EventValue> values, const GameEventList& list)
    : values_(std::move(values)), list_(&list), id_(id) {}

bool GameEvent::is_untyped(size_t position) const {
  return !untyped_.empty() && std::find(untyped_.begin(), untyped_.end(), position) != untyped_.end();
}

std::string_view GameEvent::name() const {
  const GameEventDefinition* def = definition();
  return def == nullptr ? std::string_view() : std::string_view(def->name());
}

std::vector<GameEvent::Item> GameEvent::items() const {
  std::vector<Item> out;
  for_each([&out](Item item) { out.push_back(item); });
  return out;
}

Result<const EventValue*> GameEvent::get_value(std::string_view key) const {
  const GameEventDefinition* def = definition();
  const GameEventKey* found = def == nullptr ? nullptr : def->find_key(key);
  // An unknown event, unknown name, index outside the values and untyped value all give the same
  // UnknownKey error.
  if (found == nullptr || found->index < 0 || static_cast<size_t>(found->index) >= values_.size() ||
      is_untyped(static_cast<size_t>(found->index)))
    return GameEventError::unknown_key(std::string(key));
  // Points into this event's own storage, so it is valid only while the event and its values
  // remain in place.
  return &values_[static_cast<size_t>(found->index)];
}

std::string GameEvent::display() const {
  entity::TextTable table;
  // Added as an ordinary row, so no rule separates it from the values.
  table.add_row({"Key", "Value"});
  for_each([&table](Item item) { table.add_row({item.key.name, item.value.debug()}); });
  return table.render();
}

}  // namespace tessel::event
