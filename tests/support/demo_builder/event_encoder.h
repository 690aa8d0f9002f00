// The legacy game-event list of a script and its events as the game's messages: each value
// goes into the field that its declared key type selects.
#pragma once

#include <vector>

#include "tessel/error.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tests/support/demo_builder/demo_script.h"

namespace vantora::testing {

class EventEncoder {
 public:
  void add(const EventDescriptorSpec& descriptor);
  const tessel::proto::CSvcMsgGameEventList& list() const { return list_; }
  // IoError for an undeclared event name, a value count that differs from the key count, or a
  // value whose kind does not fit its key type (texts for strings, floats for floats, integers
  // for longs, shorts, bytes, pawns and controllers, booleans for bools, 64-bit unsigned for
  // uint64).
  tessel::Result<tessel::proto::CSvcMsgGameEvent> encode(const GameEventSpec& event) const;

 private:
  std::vector<EventDescriptorSpec> descriptors_;
  tessel::proto::CSvcMsgGameEventList list_;
};

}  // namespace vantora::testing
