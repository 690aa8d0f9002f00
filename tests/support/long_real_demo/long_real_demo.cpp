/*
 * Stretches a recording into a longer demo and caches the result on disk. Frames are loaded once,
 * then passed in order through LongDemoWriter: the opening part, shifted copies of the repeatable
 * stretch, and the ending. The writer runs each frame through its own parser before writing it, so
 * snapshots reflect exactly what the output holds so far. Its byte, tick and packet counters
 * decide when to stop repeating and when a snapshot is due, and they fill the file info. The
 * header offsets are patched last, once the positions are known.
 */
#include "tests/support/long_real_demo/long_real_demo.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"
#include "tessel/stream/writer/message_writer.h"
#include "tests/support/long_real_demo/frame_renumbering.h"
#include "tests/support/long_real_demo/full_packet_snapshot.h"
#include "tests/support/long_real_demo/recording.h"

namespace vantora::testing {
namespace {

namespace fs = std::filesystem;
using tessel::stream::kDemFileInfo;
using tessel::stream::kDemFullPacket;
using tessel::stream::kDemPacket;
using tessel::stream::kDemSpawnGroups;
using tessel::stream::kDemSyncTick;

// Keeps entities and every string table in step, as a full packet shows them.
class FullModel final : public tessel::parser::Observer {
 public:
  tessel::parser::Interests interests() const override {
    return tessel::parser::Interests::ENTITY_STATE | tessel::parser::Interests::STRING_TABLE_STATE;
  }
};

// Writes frames to the output and feeds each to a parser, whose model the full packets
// snapshot; keeps the counters of the summary.
class LongDemoWriter {
 public:
  // Here frames_ refers to the sink owned by sink_, so sink_ has to stay declared before it:
  // members are built in declaration order and destroyed in reverse.
  LongDemoWriter(tessel::parser::Parser model, std::unique_ptr<tessel::stream::ByteSink> sink)
      : model_(std::move(model)), sink_(std::move(sink)), frames_(*sink_) {
    model_.add_observer(FullModel());
  }

  // Call this before the first frame. Counting the header bytes makes written_ equal the file
  // position, which the offsets patched in finish() rely on.
  tessel::Status header(std::span<const uint8_t> bytes) {
    VANTORA_TRY(sink_->write_all(bytes));
    written_ += bytes.size();
    return tessel::ok();
  }

  tessel::Status frame(uint32_t command, uint32_t tick, std::span<const uint8_t> payload, bool compress) {
    // Taken before the write, so this is the position of the frame's first byte. If such a frame
    // occurs more than once, the last one counts.
    if (command == kDemFileInfo) file_info_at_ = written_;
    if (command == kDemSpawnGroups) spawn_groups_at_ = written_;
    auto& ctx = model_.context();
    // The parser call below receives no tick, so the context is moved on by hand. This starts with
    // the frame after the sync tick, because the flag is set only once that command has been
    // handled.
    if (in_ticks_) {
      ctx.previous_tick = ctx.tick;
      ctx.tick = tick;
    }
    // The model goes first: a payload the parser rejects ends the call before any of its bytes
    // reach the output.
    VANTORA_TRY(model_.on_demo_command(command, payload));
    if (command == kDemSyncTick) in_ticks_ = true;
    VANTORA_ASSIGN_OR_RETURN(const uint64_t n,
                            frames_.write_message_with_compression(static_cast<int32_t>(command), tick, payload, compress));
    written_ += n;
    ++frame_count_;
    if (command == kDemPacket) ++packet_count_;
    // The recording's own full packets pass here too, so they also restart the interval.
    if (command == kDemFullPacket) {
      ++full_packets_;
      last_full_tick_ = tick;
    }
    // Frames without a tick leave last_tick_ alone, since snapshots and the file info need a real
    // one.
    if (tick != tessel::parser::kNoTick) last_tick_ = tick;
    return tessel::ok();
  }

  // Puts in a snapshot full packet at the current tick when the next packet, at `tick`,
  // would leave more than `interval` ticks since the last one.
  tessel::Status full_packet_if_due(uint32_t tick, uint32_t interval, std::span<const uint8_t> layout) {
    // With an interval of 3840 and the last full packet at 1000, a packet at 4840 adds nothing,
    // while one at 4841 puts a snapshot before itself.
    if (tick <= last_full_tick_ + interval) return tessel::ok();
    VANTORA_TRY(build_full_packet(model_.context(), last_tick_, layout, scratch_));
    // The bytes move to a local, so frame() reads a buffer nothing else touches. The emptied
    // scratch_ can be reused because build_full_packet clears it before encoding.
    const std::vector<uint8_t> payload = std::move(scratch_);
    return frame(kDemFullPacket, last_tick_, payload, true);
  }

  // Points the header at the file-info and spawn-groups frames and flushes.
  tessel::Status finish() {
    // Overwrites four header bytes, lowest first: 300,000,000 is 0x11E1A300 and is stored as 00 A3
    // E1 11. The value must fit in 32 bits. The sink is left standing inside the header, so no
    // frame may be written after finish().
    auto patch = [&](uint64_t at, uint64_t value) -> tessel::Status {
      VANTORA_TRY(sink_->seek(tessel::stream::SeekOrigin::Start, static_cast<int64_t>(at)));
      const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
      return sink_->write_all(le);
    };
    VANTORA_TRY(patch(tessel::stream::kFileInfoOffsetPos, file_info_at_));
    VANTORA_TRY(patch(tessel::stream::kSpawnGroupsOffsetPos, spawn_groups_at_));
    return sink_->flush();
  }

  uint64_t written() const { return written_; }
  uint64_t frames() const { return frame_count_; }
  uint64_t packets() const { return packet_count_; }
  uint32_t full_packets() const { return full_packets_; }
  uint32_t last_tick() const { return last_tick_; }

 private:
  tessel::parser::Parser model_;
  std::unique_ptr<tessel::stream::ByteSink> sink_;
  tessel::stream::MessageWriter frames_;
  std::vector<uint8_t> scratch_;
  bool in_ticks_ = false;
  uint64_t written_ = 0, frame_count_ = 0, packet_count_ = 0;
  uint64_t file_info_at_ = 0, spawn_groups_at_ = 0;
  uint32_t full_packets_ = 0, last_full_tick_ = 0, last_tick_ = 0;
};

// The recording's file info with its playback counts set to the long demo's.
std::vector<uint8_t> scaled_file_info(std::span<const uint8_t> payload, const LongDemoWriter& out,
                                      float tick_interval) {
  tessel::proto::CDemoFileInfo info;
  // File info that does not decode is passed on as it was rather than failing the build.
  if (!tessel::proto::decode(payload, info).has_value()) return {payload.begin(), payload.end()};
  // The counters are read before the file-info frame is written, so they cover everything ahead of
  // it. At 1/64 second per tick, a last tick of 6400 gives 100 seconds.
  info.playback_ticks = static_cast<int32_t>(out.last_tick());
  info.playback_frames = static_cast<int32_t>(out.packets());
  info.playback_time = static_cast<float>(out.last_tick()) * tick_interval;
  return tessel::proto::encode(info);
}

}  // namespace

tessel::Result<LongRealDemoSummary> make_long_real_demo(const LongRealDemoOptions& options) {
  VANTORA_ASSIGN_OR_RETURN(const Recording recording, load_recording(options.input));
  RepeatableSegment segment;
  if (!find_repeatable_segment(recording, segment)) {
    return tessel::ParserError::io(options.input + ": no stretch of packets whose entity slots end as they began");
  }
  const auto& frames = recording.frames;
  // The first full packet found serves as the layout for every inserted snapshot.
  const auto layout = std::find_if(frames.begin(), frames.end(), [](const RecordedFrame& f) {
    return f.command == kDemFullPacket;
  });
  if (layout == frames.end()) return tessel::ParserError::io(options.input + ": no full packet");

  Renumbering step;
  // Measured from the frame before the stretch, so the gap in front of it is kept at each join.
  // With that frame at 999 and the stretch running from 1000 to 1999, the step is 1000 and the
  // first copy starts at 2000. This needs segment.first to be at least 1.
  step.ticks = frames[segment.last].tick - frames[segment.first - 1].tick;
  bool any_commands = false;
  int32_t lowest = 0, highest = 0;
  for (size_t i = segment.first; i <= segment.last; ++i) {
    if (!frames[i].has_user_commands) continue;
    lowest = any_commands ? std::min(lowest, frames[i].min_command) : frames[i].min_command;
    highest = any_commands ? std::max(highest, frames[i].max_command) : frames[i].max_command;
    any_commands = true;
  }
  // The width of the command range used in the stretch: numbers 50 to 149 give 100, so the first
  // copy uses 150 to 249 and no number repeats.
  step.commands = any_commands ? highest - lowest + 1 : 0;

  VANTORA_ASSIGN_OR_RETURN(tessel::parser::Parser model, tessel::parser::Parser::from_file(options.input));
  // Read now because model is moved into the writer just below.
  const float tick_interval = model.context().tick_interval;
  VANTORA_ASSIGN_OR_RETURN(auto file, tessel::stream::FileSink::create(options.output));
  LongDemoWriter out(std::move(model), std::make_unique<tessel::stream::BufferedSink>(std::move(file)));
  VANTORA_TRY(out.header(recording.header));

  // The recording up to the end of the stretch, as it is.
  for (size_t i = 0; i <= segment.last; ++i) {
    const RecordedFrame& f = frames[i];
    // The check comes before the packet is written, so the snapshot shows the model without that
    // packet's changes.
    if (f.command == kDemPacket) {
      VANTORA_TRY(out.full_packet_if_due(f.tick, options.full_packet_interval_ticks, layout->payload));
    }
    VANTORA_TRY(out.frame(f.command, f.tick, f.payload, f.compressed));
  }
  // The stretch again and again, moved on in time.
  LongRealDemoSummary summary;
  std::vector<uint8_t> payload;
  Renumbering shift;
  // The size is tested only between copies, so the stretch is never cut short and the output may
  // run past the target. A recording that is already long enough gets no copies.
  while (out.written() < options.target_bytes) {
    // The shift grows by one step per copy and is applied to the original frames, not to the
    // previous copy: the third copy lies three steps on.
    shift.ticks += step.ticks;
    shift.commands += step.commands;
    for (size_t i = segment.first; i <= segment.last; ++i) {
      const RecordedFrame& f = frames[i];
      const uint32_t tick = f.tick + shift.ticks;
      if (f.command == kDemPacket) {
        VANTORA_TRY(out.full_packet_if_due(tick, options.full_packet_interval_ticks, layout->payload));
      }
      VANTORA_TRY(renumber_frame_payload(f.command, f.payload, shift, payload));
      VANTORA_TRY(out.frame(f.command, tick, payload, f.compressed));
    }
    ++summary.repeats;
  }
  // The recording's ending (stop, spawn groups, file info) after the last copy.
  for (size_t i = segment.last + 1; i < frames.size(); ++i) {
    const RecordedFrame& f = frames[i];
    // The shift still holds the total of all copies, or zero if there were none, so the ending
    // follows the last copy directly.
    const uint32_t tick = f.tick + shift.ticks;
    if (f.command == kDemPacket) {
      VANTORA_TRY(out.full_packet_if_due(tick, options.full_packet_interval_ticks, layout->payload));
    }
    // File info describes the whole demo, so it is rebuilt from the writer's counters instead of
    // being renumbered.
    if (f.command == kDemFileInfo) {
      const std::vector<uint8_t> info = scaled_file_info(f.payload, out, tick_interval);
      VANTORA_TRY(out.frame(f.command, tick, info, f.compressed));
      continue;
    }
    VANTORA_TRY(renumber_frame_payload(f.command, f.payload, shift, payload));
    VANTORA_TRY(out.frame(f.command, tick, payload, f.compressed));
  }
  VANTORA_TRY(out.finish());

  // These two are ticks of the recording, unshifted, while last_tick below belongs to the output.
  summary.segment_first_tick = frames[segment.first].tick;
  summary.segment_last_tick = frames[segment.last].tick;
  summary.full_packets = out.full_packets();
  summary.last_tick = out.last_tick();
  summary.frames = out.frames();
  summary.bytes = out.written();
  return summary;
}

tessel::Result<std::string> cached_long_real_demo(const std::string& recording, const std::string& cache_dir,
                                                  uint64_t megabytes) {
  std::error_code ec;
  fs::create_directories(cache_dir, ec);
  const fs::path source(recording);
  // The size is part of the name, so different sizes are kept side by side: match.dem at 300
  // becomes long_real_match_300mb.dem.
  const fs::path target =
      fs::path(cache_dir) / ("long_real_" + source.stem().string() + "_" + std::to_string(megabytes) + "mb.dem");
  // Equal times count as fresh. The error_code overloads report failures without throwing.
  if (fs::exists(target, ec) && fs::last_write_time(target, ec) >= fs::last_write_time(source, ec)) {
    return target.string();
  }
  // Built beside the target, so the rename stays within one directory and a failed build leaves an
  // earlier target untouched.
  const fs::path partial = target.string() + ".partial";
  LongRealDemoOptions options;
  options.input = recording;
  options.output = partial.string();
  options.target_bytes = megabytes * 1'000'000;
  VANTORA_TRY(make_long_real_demo(options));
  fs::rename(partial, target, ec);
  if (ec) return tessel::ParserError::io("cannot move " + partial.string() + " into place: " + ec.message());
  return target.string();
}

}  // namespace vantora::testing
