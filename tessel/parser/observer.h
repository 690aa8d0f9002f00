// Observer: the callback interface through which tools follow a parse. Each operation is
// called only when the observer's Interests hold its bit; every default does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tessel/error.h"
#include "tessel/parser/interests.h"

namespace tessel::entity {
struct Entity;
}
namespace tessel::event {
class GameEvent;
}
namespace tessel::string_table {
class StringTable;
}

namespace tessel::parser {

class Context;

// Kind of entity change passed to on_entity.
enum class EntityEvent : uint8_t { Created, Updated, Deleted };

// Empty on success; an error ends the parse with ObserverError wrapping it.
using CallbackResult = std::optional<CallbackError>;

// Arguments are lent for the duration of the call: payload bytes, the entity, the game event
// and the table must not be kept. The context is the parser's, for reading.
class Observer {
 public:
  virtual ~Observer() = default;

  // Asked once, at registration.
  virtual Interests interests() const = 0;

  // DEMO_MESSAGE: every handled frame, after its decoding step; payload decompressed.
  virtual CallbackResult on_demo_command(const Context&, uint32_t /*command*/, std::span<const uint8_t>) { return {}; }
  // NET_MESSAGE, SVC_MESSAGE, BASE_USER_MESSAGE, BASE_GAME_EVENT: inner packet messages by type.
  virtual CallbackResult on_net_message(const Context&, uint32_t /*type*/, std::span<const uint8_t>) { return {}; }
  virtual CallbackResult on_svc_message(const Context&, uint32_t /*type*/, std::span<const uint8_t>) { return {}; }
  virtual CallbackResult on_base_user_message(const Context&, uint32_t /*type*/, std::span<const uint8_t>) {
    return {};
  }
  virtual CallbackResult on_base_game_event(const Context&, uint32_t /*type*/, std::span<const uint8_t>) { return {}; }
  // TICK_START / TICK_END.
  virtual CallbackResult on_tick_start(const Context&) { return {}; }
  virtual CallbackResult on_tick_end(const Context&) { return {}; }
  // ENTITY_EVENTS (entities are decoded only when some observer also wants ENTITY_STATE).
  virtual CallbackResult on_entity(const Context&, EntityEvent, const entity::Entity&) { return {}; }
  // BASE_GAME_EVENT: each decoded legacy game event.
  virtual CallbackResult on_game_event(const Context&, const event::GameEvent&) { return {}; }
  // STRING_TABLE_ENTRIES: after a create or update message, with the entry indexes decoded.
  virtual CallbackResult on_string_table(const Context&, const string_table::StringTable&,
                                         std::span<const int32_t> /*indexes*/) {
    return {};
  }
  // REPLAY_END: a stop frame.
  virtual CallbackResult on_stop(const Context&) { return {}; }
  // CS2_USER_MESSAGE / CS2_GAME_EVENT.
  virtual CallbackResult on_cs2_user_message(const Context&, uint32_t /*type*/, std::span<const uint8_t>) { return {}; }
  virtual CallbackResult on_cs2_game_event(const Context&, uint32_t /*type*/, std::span<const uint8_t>) { return {}; }
};

}  // namespace tessel::parser
