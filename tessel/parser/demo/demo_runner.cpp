// The frame loop (run_to_end) and the per-command dispatch (on_demo_command) of Parser.
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"

namespace tessel::parser {

Status Parser::run_to_end() {
  stream::DemoFrame frame;
  // Prologue: everything up to and including the sync tick, without tick handling.
  if (!prologue_completed_ || context_.tick == kNoTick) {
    while (true) {
      VANTORA_ASSIGN_OR_RETURN(bool got, reader_.read_next_message(frame));
      if (!got) break;
      // A second pass over the prologue must not register the schema twice.
      if (prologue_completed_ && (frame.command == stream::kDemSendTables || frame.command == stream::kDemClassInfo))
        continue;
      VANTORA_TRY(on_demo_command(frame.command, frame.payload));
      if (frame.command == stream::kDemSyncTick) {
        prologue_completed_ = true;
        break;
      }
    }
  }

  auto tick_end = [this](Observer& o) { return o.on_tick_end(context_); };
  auto tick_start = [this](Observer& o) { return o.on_tick_start(context_); };
  while (true) {
    VANTORA_ASSIGN_OR_RETURN(bool got, reader_.read_next_message(frame));
    if (!got) return notify(Interests::TICK_END, tick_end);
    const uint32_t tick = frame.tick;
    if (tick > context_.tick) VANTORA_TRY(notify(Interests::TICK_END, tick_end));
    context_.previous_tick = context_.tick;
    context_.tick = tick;
    if (tick != context_.previous_tick) VANTORA_TRY(notify(Interests::TICK_START, tick_start));
    VANTORA_TRY(on_demo_command(frame.command, frame.payload));
  }
}

Status Parser::on_demo_command(uint32_t command, std::span<const uint8_t> payload) {
  switch (command) {
    case stream::kDemStop:
      VANTORA_TRY(notify(Interests::REPLAY_END, [this](Observer& o) { return o.on_stop(context_); }));
      break;
    case stream::kDemSendTables: {
      proto::CDemoSendTables message;
      VANTORA_TRY(proto::decode(payload, message));
      VANTORA_TRY(dem_send_tables(message));
      break;
    }
    case stream::kDemClassInfo: {
      proto::CDemoClassInfo message;
      VANTORA_TRY(proto::decode(payload, message));
      VANTORA_TRY(dem_class_info(message));
      break;
    }
    case stream::kDemStringTables: {
      proto::CDemoStringTables message;
      VANTORA_TRY(proto::decode(payload, message));
      VANTORA_TRY(dem_string_tables(message));
      break;
    }
    case stream::kDemPacket:
    case stream::kDemSignonPacket: {
      proto::CDemoPacket message;
      VANTORA_TRY(proto::decode(payload, message));
      VANTORA_TRY(dem_packet(message));
      break;
    }
    case stream::kDemFullPacket: {
      proto::CDemoFullPacket message;
      VANTORA_TRY(proto::decode(payload, message));
      VANTORA_TRY(dem_full_packet(message));
      break;
    }
    default:
      break;
  }
  return notify(Interests::DEMO_MESSAGE, [&](Observer& o) { return o.on_demo_command(context_, command, payload); });
}

Status Parser::dem_full_packet(const proto::CDemoFullPacket& message) {
  // Only the first full packet after the prologue changes the model; later ones are
  // snapshots of what the packets already built and only record their tick.
  if (context_.full_packet_tick == kNoTick) {
    // A missing part is simply not applied: the other part still carries valid state.
    if (message.string_table) VANTORA_TRY(dem_string_tables(*message.string_table));
    if (message.packet) VANTORA_TRY(dem_packet(*message.packet));
  }
  context_.full_packet_tick = context_.tick;
  return ok();
}

}  // namespace tessel::parser
