/*
 * Decodes serialized game-event lists in two forms: one owns its bytes and finds descriptors by
 * id, the other keeps list order over the caller's bytes.
 */
#include "kestrix/parser/first_pass/game_event_list.h"
#include "kestrix/parser/first_pass/message_decode.h"

#include "tessel/proto/wire/decoder.h"

namespace kestrix::first_pass {

Result<GameEventDescriptors> GameEventDescriptors::decode(std::span<const uint8_t> bytes) {
  GameEventDescriptors d;
  d.bytes_ = std::make_unique<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  auto message = std::make_unique<tessel::proto::CSvcMsgGameEventList>();
  if (!tessel::proto::decode_strict_utf8(*d.bytes_, *message).has_value())
    return DemoParserError(ErrorKind::MalformedMessage);
  // The map holds pointers into the heap-allocated message. Moving its unique_ptr below, or moving
  // `d` later, leaves the descriptors where they are, so the pointers stay valid.
  for (const DescriptorT& descriptor : message->descriptors) d.by_id_[descriptor.eventid.value_or(0)] = &descriptor;
  d.message_ = std::move(message);
  return d;
}

Result<std::vector<DescriptorT>> decode_game_event_list(std::span<const uint8_t> bytes) {
  VANTORA_ASSIGN_OR_RETURN(tessel::proto::CSvcMsgGameEventList message,
                           decode_strict<tessel::proto::CSvcMsgGameEventList>(bytes));
  return std::move(message.descriptors);
}

}  // namespace kestrix::first_pass
