/*
 * Loads a recording by driving tessel's parser one frame at a time, keeping each payload together
 * with notes taken right after the frame was applied. The search for a repeatable stretch then
 * works on those notes alone, without parsing again. It relies on first_tick_frame, which loading
 * sets at the sync tick.
 */
#include "tests/support/long_real_demo/recording.h"

#include <fstream>

#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/long_real_demo/packet_messages.h"

namespace vantora::testing {
namespace {

using tessel::stream::kDemAnimationData;

// Has no callbacks; it is registered only for its interest in entity state, which live_slots reads
// from the context.
class EntityModel final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override { return tessel::parser::Interests::ENTITY_STATE; }
};

std::vector<LiveSlot> live_slots(const tessel::parser::Context& ctx) {
  std::vector<LiveSlot> out;
  for (const auto& e : ctx.entities.iter()) out.push_back({e.index, e.serial, e.entity_class->id});
  return out;
}

// Notes the inner messages of one packet frame that matter for repeating it.
tessel::Status inspect_packet(RecordedFrame& frame) {
  tessel::proto::CDemoPacket packet;
  VANTORA_TRY(tessel::proto::decode(frame.payload, packet));
  if (!packet.data) return tessel::ok();
  return visit_packet_messages(packet.data->bytes(), [&](uint32_t type, std::span<const uint8_t> bytes) -> tessel::Status {
    if (type == tessel::proto::svc_ServerInfo || type == tessel::proto::svc_CreateStringTable) {
      frame.announces_state = true;
    } else if (type == tessel::proto::svc_UserCmds) {
      tessel::proto::CSvcMsgUserCommands commands;
      VANTORA_TRY(tessel::proto::decode(bytes, commands));
      for (const auto& c : commands.commands) {
        if (!c.cmd_number) continue;
        const int32_t n = *c.cmd_number;
        // The first number sets both bounds; without the flag the initial 0 would remain the
        // minimum of, say, 900 and 902.
        if (!frame.has_user_commands || n < frame.min_command) frame.min_command = n;
        if (!frame.has_user_commands || n > frame.max_command) frame.max_command = n;
        frame.has_user_commands = true;
      }
    }
    return tessel::ok();
  });
}

}  // namespace

tessel::Result<Recording> load_recording(const std::string& path) {
  Recording recording;
  {
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(recording.header.data()), recording.header.size());
    // A file shorter than the header sets the stream's fail state and ends here.
    if (!in) return tessel::ParserError::io("cannot read the header of " + path);
  }
  VANTORA_ASSIGN_OR_RETURN(tessel::parser::Parser parser, tessel::parser::Parser::from_file(path));
  parser.add_observer(EntityModel());
  tessel::parser::Context& ctx = parser.context();
  bool in_ticks = false;
  tessel::stream::DemoFrame frame;
  while (true) {
    VANTORA_ASSIGN_OR_RETURN(const bool got, parser.reader().read_next_message(frame));
    if (!got) break;
    // This loop reads frames itself, so it also has to move the context's ticks, and does so
    // before the frame is applied. Up to and including the sync tick they are left alone.
    if (in_ticks) {
      ctx.previous_tick = ctx.tick;
      ctx.tick = frame.tick;
    }
    VANTORA_TRY(parser.on_demo_command(frame.command, frame.payload));
    RecordedFrame& kept = recording.frames.emplace_back();
    kept.command = frame.command;
    kept.tick = frame.tick;
    kept.compressed = frame.compressed;
    kept.payload = frame.payload;
    // Taken after on_demo_command, so the slots include this frame's own changes.
    kept.live_after = live_slots(ctx);
    if (frame.command == tessel::stream::kDemPacket || frame.command == tessel::stream::kDemSignonPacket) {
      VANTORA_TRY(inspect_packet(kept));
    }
    if (frame.command == tessel::stream::kDemSyncTick) {
      in_ticks = true;
      // The sync frame is already stored, so the size is the index of the next one: sync at index
      // 7 gives 8.
      recording.first_tick_frame = recording.frames.size();
    }
  }
  return recording;
}

// Tries each frame as the one before the stretch and extends the end as far as allowed. `segment`
// is written only when a stretch is found.
bool find_repeatable_segment(const Recording& recording, RepeatableSegment& segment) {
  const auto& frames = recording.frames;
  uint32_t best_ticks = 0;
  bool found = false;
  // The stretch starts after frame `before`; it may not reach back over the first full
  // packet, which the model takes as its starting state.
  size_t start = recording.first_tick_frame;
  while (start < frames.size() && frames[start].command != tessel::stream::kDemFullPacket) ++start;
  for (size_t before = start; before < frames.size(); ++before) {
    for (size_t last = before + 1; last < frames.size(); ++last) {
      const RecordedFrame& f = frames[last];
      // Stops instead of skipping, because any longer stretch from the same start would contain
      // this frame too.
      if ((f.command != tessel::stream::kDemPacket && f.command != kDemAnimationData) || f.announces_state) break;
      // Keeps the unsigned subtraction below from wrapping; a later frame may still have a higher
      // tick.
      if (f.tick <= frames[before].tick) continue;
      const uint32_t ticks = f.tick - frames[before].tick;
      // With `before` at tick 100 and matching slots at 110 and 130, the stretch of 30 ticks wins.
      // On equal length the earlier find stays.
      if (ticks > best_ticks && f.live_after == frames[before].live_after) {
        best_ticks = ticks;
        segment = {before + 1, last};
        found = true;
      }
    }
  }
  return found;
}

}  // namespace vantora::testing
