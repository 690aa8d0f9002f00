// Game-event descriptors: the decoded CSvcMsgGameEventList of a demo (or the fallback list)
// keyed by event id. The descriptors are the shared message definitions; their texts are
// views into the list's bytes, which this object keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/proto/messages/server_messages.h"

namespace kestrix::first_pass {

using DescriptorT = tessel::proto::CSvcMsgGameEventListDescriptorT;
using KeyT = tessel::proto::CSvcMsgGameEventListKeyT;

class GameEventDescriptors {
 public:
  GameEventDescriptors() = default;
  GameEventDescriptors(GameEventDescriptors&&) = default;
  GameEventDescriptors& operator=(GameEventDescriptors&&) = default;

  // Decodes a serialized list (strict UTF-8) and keys its descriptors by `eventid` (0 when
  // absent; a later descriptor replaces an earlier one of the same id). MalformedMessage
  // when the bytes do not decode.
  static Result<GameEventDescriptors> decode(std::span<const uint8_t> bytes);

  const DescriptorT* find(int32_t event_id) const {
    auto it = by_id_.find(event_id);
    return it == by_id_.end() ? nullptr : it->second;
  }
  const std::unordered_map<int32_t, const DescriptorT*>& by_id() const { return by_id_; }
  size_t size() const { return by_id_.size(); }
  bool empty() const { return by_id_.empty(); }

 private:
  std::unique_ptr<const std::vector<uint8_t>> bytes_;
  std::unique_ptr<tessel::proto::CSvcMsgGameEventList> message_;
  std::unordered_map<int32_t, const DescriptorT*> by_id_;
};

// The descriptors of a serialized list in list order (strict UTF-8); their texts are views
// into `bytes`. MalformedMessage when the bytes do not decode.
Result<std::vector<DescriptorT>> decode_game_event_list(std::span<const uint8_t> bytes);

// The game's event list of one build (272 descriptors, ids 0 to 273 without 38 and 40),
// serialized: used when a demo carries no event list and the caller gave no fallback.
std::span<const uint8_t> builtin_event_list();

}  // namespace kestrix::first_pass
