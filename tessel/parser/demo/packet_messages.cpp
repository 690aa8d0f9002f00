// The inner-message loop of demo packets: splits a packet into messages, applies the few
// that change the model (server info, string tables, entities, event list, net tick) and hands
// every message an observer asked for to that observer.
#include <string>

#include "tessel/event/game_event.h"
#include "tessel/parser/demo/message_class.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::parser {

using demo::MessageClass;

// Messages lie back to back as type, size and payload, without alignment between them. Each is
// dispatched before the next is read, so a later message finds the model as the earlier ones left
// it, and an error keeps what was already applied.
Status Parser::dem_packet(const proto::CDemoPacket& message) {
  if (!message.data) return ok();
  stream::SliceReader reader(message.data->bytes());
  // A remainder of under 8 bits is taken as padding and ends the loop.
  while (reader.bits_remaining() >= 8) {
    const uint32_t type = reader.read_ubit_var();
    // The size counts bytes. The check below multiplies in 64 bits, because in 32 bits a size of
    // 536870912 times 8 would wrap to 0 and pass.
    const uint32_t size = reader.read_var_u32();
    // A size past the end is a broken packet; reading on would turn its payload into
    // phantom messages.
    if (reader.overflowed() || static_cast<uint64_t>(size) * 8 > reader.bits_remaining())
      return ParserError::io("packet message of type " + std::to_string(type) + " with " + std::to_string(size) +
                             " bytes runs past the end of the packet");
    std::span<const uint8_t> payload;
    // On a byte boundary the payload can be viewed in place; otherwise its bits must first be
    // shifted into a buffer. That buffer is reused by later messages, so a payload is good only
    // during its own dispatch and an observer that wants to keep it must copy it.
    if (reader.is_byte_aligned()) {
      payload = reader.read_bytes_view(size);
    } else {
      reader.read_bytes_into(size, message_scratch_);
      payload = message_scratch_;
    }
    VANTORA_TRY(dispatch_message(type, payload));
  }
  return ok();
}

// Where a message changes the model, the change is applied before the raw payload goes to
// observers, so their context already reflects it. A decoding error returns before that raw
// callback.
Status Parser::dispatch_message(uint32_t type, std::span<const uint8_t> payload) {
  switch (demo::classify_message(type)) {
    case MessageClass::Cs2UserMessage:
      return notify(Interests::CS2_USER_MESSAGE,
                    [&](Observer& o) { return o.on_cs2_user_message(context_, type, payload); });
    case MessageClass::Cs2GameEvent:
      return notify(Interests::CS2_GAME_EVENT,
                    [&](Observer& o) { return o.on_cs2_game_event(context_, type, payload); });
    case MessageClass::Svc: {
      switch (type) {
        case proto::svc_ServerInfo: {
          proto::CSvcMsgServerInfo message;
          VANTORA_TRY(proto::decode(payload, message));
          VANTORA_TRY(server_info(message));
          break;
        }
        case proto::svc_CreateStringTable: {
          proto::CSvcMsgCreateStringTable message;
          VANTORA_TRY(proto::decode(payload, message));
          VANTORA_TRY(create_string_table(message));
          break;
        }
        case proto::svc_UpdateStringTable:
          VANTORA_TRY(handle_update_string_table(payload));
          break;
        case proto::svc_PacketEntities:
          // Without this interest the entity data is not decoded at all, so the message changes no
          // entity and triggers no on_entity call. The raw message is still offered below.
          if (interests_.contains(Interests::ENTITY_STATE)) {
            proto::CSvcMsgPacketEntities message;
            VANTORA_TRY(proto::decode(payload, message));
            VANTORA_TRY(packet_entities(message));
          }
          break;
        default:
          break;
      }
      // Reached by the types handled above as well as by those the switch passes over.
      return notify(Interests::SVC_MESSAGE, [&](Observer& o) { return o.on_svc_message(context_, type, payload); });
    }
    case MessageClass::BaseUserMessage:
      return notify(Interests::BASE_USER_MESSAGE,
                    [&](Observer& o) { return o.on_base_user_message(context_, type, payload); });
    case MessageClass::BaseGameEvent:
      // Also skips the event list, so context_.game_events is not filled from these messages when
      // nobody asks for game events.
      if (!interests_.contains(Interests::BASE_GAME_EVENT)) return ok();
      // Sends the decoded event first; the raw form of the same message follows.
      VANTORA_TRY(handle_game_event_message(type, payload));
      return notify(Interests::BASE_GAME_EVENT,
                    [&](Observer& o) { return o.on_base_game_event(context_, type, payload); });
    case MessageClass::Net:
      if (type == proto::net_Tick) {
        proto::CNetMsgTick message;
        VANTORA_TRY(proto::decode(payload, message));
        // A message without a tick sets 0, not kNoTick.
        context_.net_tick = message.tick.value_or(0);
      }
      return notify(Interests::NET_MESSAGE, [&](Observer& o) { return o.on_net_message(context_, type, payload); });
    case MessageClass::Ignored:
      return ok();
  }
  return ok();
}

// Handles the event list and single events; other types in the class pass through with ok(). An
// event is interpreted with the list stored at that moment, so the list has to arrive before the
// events it describes.
Status Parser::handle_game_event_message(uint32_t type, std::span<const uint8_t> payload) {
  if (type == proto::GE_Source1LegacyGameEvent) {
    proto::CSvcMsgGameEvent message;
    VANTORA_TRY(proto::decode(payload, message));
    // Lives only until the notification returns, so observers must not keep a reference to it.
    const event::GameEvent game_event(message, context_.game_events);
    return notify(Interests::BASE_GAME_EVENT, [&](Observer& o) { return o.on_game_event(context_, game_event); });
  }
  if (type == proto::GE_Source1LegacyGameEventList) {
    proto::CSvcMsgGameEventList message;
    VANTORA_TRY(proto::decode(payload, message));
    // Replaces the previous list as a whole; nothing is merged.
    context_.game_events = event::GameEventList(message);
  }
  return ok();
}

// Must run before the first entity create, since packet_entities reads class ids with the width
// set here. An absent class count resets that width to 0, whereas an absent build or interval
// leaves the earlier value standing.
Status Parser::server_info(const proto::CSvcMsgServerInfo& message) {
  context_.class_id_width = demo::class_id_width(message.max_classes);
  if (message.game_dir) {
    // A directory without a readable build number does not clear a build found before.
    if (auto build = demo::parse_game_build(message.game_dir->view())) context_.game_build = *build;
  }
  // "simtime" fields count ticks; their decoders are built with this interval.
  if (message.tick_interval && *message.tick_interval > 0.0f) context_.tick_interval = *message.tick_interval;
  return ok();
}

}  // namespace tessel::parser
