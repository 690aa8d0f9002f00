/*
 * Reads the frames of a demo and collects its header, class table, string tables, players, event
 * descriptors and full-packet offsets into a FirstPassOutput. `run` applies the signon frames,
 * then the remaining ones in file order up to the stop frame. Pool threads may decompress and
 * decode frames ahead of time, but parser state changes on the calling thread, which keeps results
 * and errors in file order. Send tables and server info have to be applied before the class info
 * that depends on them. After a successful run, `output_for` can serve further requests from the
 * same state.
 */
#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass/message_decode.h"

#include <algorithm>
#include <cstring>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/frame_header.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"

namespace kestrix::first_pass {
namespace {

using tessel::stream::kDemClassInfo, tessel::stream::kDemFileHeader, tessel::stream::kDemFileInfo,
    tessel::stream::kDemFullPacket, tessel::stream::kDemSendTables, tessel::stream::kDemSignonPacket,
    tessel::stream::kDemStop, tessel::stream::kDemStringTables;

// Frames begin at byte 16, behind the stamp. The same offset is recorded as a segment start at the
// end of the run.
constexpr uint64_t kFirstFrame = 16;
constexpr size_t kScratchBytes = 100000;
// How far the signon part (read in order before the rest of the walk) may reach.
constexpr uint64_t kSignonBytes = uint64_t{16} << 20;

constexpr std::string_view kSegmentUnsafeProps[] = {
    "CCSPlayerController.CCSPlayerController_ActionTrackingServices.CSPerRoundStats_t.m_iCashEarned",
    "CCSPlayerController.CCSPlayerController_ActionTrackingServices.CSPerRoundStats_t.m_iLiveTime",
    "CCSPlayerController.CCSPlayerController_ActionTrackingServices.m_iEnemiesFlashed",
    "CCSPlayerController.CCSPlayerController_ActionTrackingServices.m_iObjective",
    "CCSPlayerController.CCSPlayerController_ActionTrackingServices.m_iDamage",
    "CCSPlayerController.CCSPlayerController_ActionTrackingServices.m_iUtilityDamage",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_nJumpTimeMsecs",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_bInCrouch",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_flLastDuckTime",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_bInDuckJump",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_flFallVelocity",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_bDucked",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_nCrouchState",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_bDucking",
    "CCSPlayerPawn.CCSPlayer_MovementServices.m_nDuckTimeMsecs",
    "CCSPlayerPawn.CCSPlayer_WeaponServices.m_flNextAttack",
    "m_pReserveAmmo",
};

}  // namespace

// Names are compared whole: "m_pReserveAmmo" matches, but the same name behind a class prefix does
// not.
bool is_segment_unsafe_prop(std::string_view name) {
  return std::find(std::begin(kSegmentUnsafeProps), std::end(kSegmentUnsafeProps), name) !=
         std::end(kSegmentUnsafeProps);
}

// One listed name is enough to make the whole request unsafe; an empty request is safe.
bool wanted_props_segment_safe(const std::vector<std::string>& names) {
  return std::none_of(names.begin(), names.end(), [](const std::string& n) { return is_segment_unsafe_prop(n); });
}

namespace {

// Builds fresh settings on each call, so output_for can gather the added_prop_names of another
// request without disturbing send_table_settings_.
SendTableSettings send_table_request(const ParseSettings& settings) {
  SendTableSettings out;
  out.wanted_prop_names = settings.wanted_player_props;
  out.other_prop_names = settings.wanted_other_props;
  out.name_map = settings.real_name_to_user_name;
  out.prop_state_map = settings.wanted_prop_states;
  out.events_wanted = !settings.wanted_events.empty();
  out.grenade_flag_a = settings.grenade_flag_a();
  out.grenade_flag_b = settings.grenade_flag_b();
  return out;
}

}  // namespace

FirstPassParser::FirstPassParser(const ParseSettings& settings)
    : settings_(settings), send_table_settings_(send_table_request(settings)), profiling_(profile::profiling_enabled()) {
  // This controller stands in until the class info has supplied a registry; `run` then replaces it
  // with the one from request_prop_controller.
  prop_controller_ = PropController(send_table_settings_.wanted_prop_names, send_table_settings_.other_prop_names,
                                    send_table_settings_.prop_state_map, send_table_settings_.name_map, false, true,
                                    send_table_settings_.grenade_flag_a, send_table_settings_.grenade_flag_b);
  wanted_players_.insert(settings.wanted_players.begin(), settings.wanted_players.end());
  wanted_ticks_ = second_pass::make_tick_set(settings.wanted_ticks);
}

Status check_demo_stamp(std::span<const uint8_t> demo) {
  // The length is checked before the stamp is examined, so an input of 15 bytes or fewer is
  // reported as UnknownFile.
  if (demo.size() < kFirstFrame) return DemoParserError(ErrorKind::UnknownFile);
  switch (tessel::stream::demo_stamp(demo)) {
    case tessel::stream::DemoStamp::Source2: return ok();
    case tessel::stream::DemoStamp::Source1: return DemoParserError(ErrorKind::Source1DemoError);
    case tessel::stream::DemoStamp::Unknown: break;
  }
  return DemoParserError(ErrorKind::UnknownFile);
}

Result<FrameHeader> FirstPassParser::read_frame_varint(std::span<const uint8_t> demo) {
  if (position_ >= demo.size()) return DemoParserError(ErrorKind::OutOfBytesError);
  size_t length = 0;
  const auto read = tessel::stream::read_frame_header(demo.subspan(position_), length);
  if (!read) return DemoParserError(ErrorKind::OutOfBytesError);
  FrameHeader h;
  h.start = position_;
  h.command = read->command;
  h.tick = read->tick;
  h.size = read->size;
  h.compressed = read->compressed;
  // position_ moves past the header to the payload, not to the next frame, and does so even when
  // the command is then refused as unknown. A header that cannot be read leaves it unmoved.
  position_ += length;
  if (!read->known_command()) return DemoParserError::unknown_demo_cmd(static_cast<int32_t>(h.command));
  return h;
}

Result<std::span<const uint8_t>> FirstPassParser::decompress_frame_payload(std::span<const uint8_t> payload,
                                                                          bool compressed) {
  // The result is a view either way: of the demo for a plain frame, of scratch_ for a compressed
  // one. The next compressed frame overwrites scratch_, so a payload must be used or copied before
  // the next call.
  if (!compressed) return payload;
  const auto start = profiling_ ? profile::Clock::now() : profile::Clock::time_point{};
  const tessel::Status status = tessel::stream::decompress_block(payload, scratch_);
  if (!status.has_value())
    return DemoParserError::with_text(ErrorKind::DecompressionFailure, status.error().display());
  if (profiling_) {
    profile_.snappy += profile::Clock::now() - start;
    profile_.snappy_frames += 1;
    profile_.snappy_input_bytes += payload.size();
    profile_.snappy_output_bytes += scratch_.size();
  }
  return std::span<const uint8_t>(scratch_);
}

// After the stop frame only a file-info frame is looked for: the first whole one, decoded
// and applied when it can be (every failure here is dropped).
void FirstPassParser::read_file_info_after_stop(std::span<const uint8_t> demo, std::span<WalkedFrame> after) {
  for (const WalkedFrame& f : after) {
    if (f.command != kDemFileInfo) continue;
    auto payload = decompress_frame_payload(demo.subspan(f.payload_offset(), f.size), f.compressed);
    if (payload.has_value()) (void)parse_file_info(header_, *payload);
    return;
  }
}

Result<FirstPassOutput> FirstPassParser::run(std::span<const uint8_t> demo, ThreadPool* pool, size_t chunks) {
  VANTORA_TRY(check_demo_stamp(demo));
  position_ = kFirstFrame;
  scratch_.assign(kScratchBytes, 0);
  const std::optional<profile::Clock::time_point> start =
      profiling_ ? std::optional(profile::Clock::now()) : std::nullopt;

  // The signon frames first, in order. When they end with the class info, its send tables
  // (the longest single step of the pass) are read on the pool while the rest is walked.
  FrameWalk walk = walk_signon_frames(demo, kSignonBytes);
  // Remembered because append_walk adds to walk.frames later; this count still marks where the
  // signon frames end.
  const size_t signon = walk.frames.size();
  // Reading beside the walk needs a pool, frames left to walk and a class info as the last signon
  // frame. A stop frame among them rules it out, because nothing behind a stop may be applied
  // except file info.
  const bool read_beside = pool != nullptr && walk.resume_at && signon != 0 &&
                           walk.frames.back().command == kDemClassInfo &&
                           std::none_of(walk.frames.begin(), walk.frames.end(),
                                        [](const WalkedFrame& f) { return f.command == kDemStop; });
  struct ClassInfoRead {
    std::vector<uint8_t> payload;
    std::optional<std::vector<uint8_t>> send_tables;
    float tick_interval = 0.0f;  // as the frames before the class info left it
    Result<SendTablesResult> tables{DemoParserError(ErrorKind::NoSendTableMessage)};  // until read
  };
  std::optional<ClassInfoRead> class_info;
  if (read_beside) {
    // All frames before the class info are applied now, so that the send tables and tick interval
    // copied below are the ones the in-order pass would have used.
    VANTORA_TRY(apply_frames(demo, std::span<WalkedFrame>(walk.frames).first(signon - 1)));
    const WalkedFrame& f = walk.frames.back();
    VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> payload,
                             decompress_frame_payload(demo.subspan(f.payload_offset(), f.size), f.compressed));
    class_info.emplace();
    // The payload may be a view of scratch_, so it is copied to last until install_class_info
    // reads it after the walk.
    class_info->payload.assign(payload.begin(), payload.end());
    // Copied so that the parallel read works on its own data and not on parser members.
    class_info->send_tables = send_tables_data_;
    class_info->tick_interval = tick_interval_;
  }
  if (walk.resume_at) {
    FrameWalkOptions options;
    options.from = *walk.resume_at;
    options.chunks = chunks;
    if (pool != nullptr)
      options.prepare = [this, demo](std::span<WalkedFrame> frames) { prepare_frames(demo, frames); };
    // The task writes to `tables` alone, through a reference, so class_info must stay in place
    // until walk_frames returns. Since `tables` starts out as an error, a read that never ran
    // would fail the check below instead of passing as empty.
    if (class_info)
      options.alongside = [&read = *class_info] { read.tables = parse_send_tables(read.send_tables, read.tick_interval); };
    append_walk(walk, walk_frames(demo, pool, options));
  }

  // Taken after append_walk, since growing walk.frames would invalidate an earlier span.
  std::span<WalkedFrame> frames(walk.frames);
  size_t applied = 0;
  if (class_info) {
    // A send-table failure is returned before any later frame is applied, which is where the
    // in-order pass would have met it.
    if (!class_info->tables.has_value()) return std::move(class_info->tables).error();
    VANTORA_TRY(install_class_info(class_info->payload, std::move(class_info->tables).value()));
    // With 12 signon frames, indexes 0 to 10 were applied before the walk and 11 is the class info
    // just installed, so the rest starts at 12.
    applied = signon;
  }
  VANTORA_ASSIGN_OR_RETURN(const std::optional<size_t> stop, apply_frames(demo, frames.subspan(applied)));
  // apply_frames counts from the start of its span: a stop at 30 with 12 frames already applied is
  // index 42 in walk.frames.
  const std::optional<size_t> stop_index = stop ? std::optional(applied + *stop) : std::nullopt;
  // Once a stop frame is found, an unknown command behind it does not matter. Without one it fails
  // the run, but only after the listed frames were applied, so an error in one of those comes
  // first.
  if (stop_index) {
    read_file_info_after_stop(demo, frames.subspan(*stop_index + 1));
    position_ = demo.size();
  } else if (walk.end == WalkEnd::UnknownCommand) {
    return DemoParserError::unknown_demo_cmd(static_cast<int32_t>(walk.unknown_command));
  }
  count_frames(walk, stop_index);

  profile::report_loop_profile(profile_, "first", kFirstFrame, start);
  // The first frame is made a segment start even when the demo has no full packets. It is appended
  // behind larger offsets, so the list is not in ascending order.
  if (std::find(fullpacket_offsets_.begin(), fullpacket_offsets_.end(), kFirstFrame) == fullpacket_offsets_.end())
    fullpacket_offsets_.push_back(kFirstFrame);
  // A demo whose event list decoded to no descriptors is treated like one without a list. The
  // caller's fallback takes precedence over the built-in list.
  if (event_descriptors_.empty()) {
    if (settings_.fallback_event_list) {
      VANTORA_TRY(install_event_list(*settings_.fallback_event_list));
    } else {
      VANTORA_TRY(install_event_list(builtin_event_list()));
    }
  }
  // Checked before the controller is built, because the registry is installed together with the
  // class table.
  if (!class_table_) return DemoParserError(ErrorKind::ClassMapperNotFoundFirstPass);
  prop_controller_ = request_prop_controller(registry_, send_table_settings_);
  return build_output(settings_, prop_controller_, send_table_settings_.added_prop_names, wanted_ticks_, wanted_players_);
}

// Needs a successful `run` first. The controller is stored in the caller's object and the output
// points to it and to `request`, so both must outlive the output.
FirstPassOutput FirstPassParser::output_for(const ParseSettings& request, PropController& controller) const {
  SendTableSettings names = send_table_request(request);
  controller = request_prop_controller(registry_, names);
  const std::unordered_set<uint64_t> players(request.wanted_players.begin(), request.wanted_players.end());
  return build_output(request, controller, names.added_prop_names, second_pass::make_tick_set(request.wanted_ticks),
                      players);
}

Result<std::optional<size_t>> FirstPassParser::apply_frames(std::span<const uint8_t> demo,
                                                          std::span<WalkedFrame> frames) {
  // The stop frame itself still goes through apply_frame, so a payload that does not decompress
  // fails the pass there. The returned index is relative to `frames`, and is empty when no stop
  // was met.
  for (size_t i = 0; i < frames.size(); ++i) {
    VANTORA_TRY(apply_frame(demo, frames[i]));
    if (frames[i].command == kDemStop) return std::optional<size_t>(i);
  }
  return std::optional<size_t>();
}

// Every frame up to the stop frame counts; those not listed are packet and animation frames,
// but for a cut last frame of another command.
void FirstPassParser::count_frames(const FrameWalk& walk, std::optional<size_t> stop) {
  if (!profiling_) return;
  profile_.frames = stop ? walk.frames[*stop].ordinal + 1 : walk.frame_count;
  const bool cut_unlisted = !stop && walk.cut_command && *walk.cut_command != tessel::stream::kDemPacket &&
                            *walk.cut_command != tessel::stream::kDemAnimationData;
  // With a stop at list index 9 and ordinal 499, 500 frames count, 10 of them were listed and 490
  // were skipped.
  profile_.skipped_frames = profile_.frames - (stop ? *stop + 1 : walk.frames.size()) - (cut_unlisted ? 1 : 0);
}

namespace {

// Has to agree with handle_frame: a command handled there but reported as ignored here would lose
// its effect whenever a compressed frame was prepared on the pool. The stop frame is listed so
// that it stays with the in-order pass.
bool is_ignored_command(uint32_t command) {
  switch (command) {
    case kDemStop:
    case kDemFileHeader:
    case kDemFileInfo:
    case kDemSendTables:
    case kDemClassInfo:
    case kDemStringTables:
    case kDemSignonPacket:
    case kDemFullPacket: return false;
    default: return true;
  }
}

}  // namespace

Status FirstPassParser::handle_frame(uint32_t command, uint64_t start, std::span<const uint8_t> payload) {
  switch (command) {
    case kDemFileHeader: return parse_file_header(header_, payload);
    case kDemFileInfo: return parse_file_info(header_, payload);
    case kDemSendTables: {
      VANTORA_ASSIGN_OR_RETURN(auto message, decode_lenient<tessel::proto::CDemoSendTables>(payload));
      const std::span<const uint8_t> data = bytes_of(message.data);
      // Copied because the payload may lie in scratch_. A message without data still stores an
      // empty vector, which differs from having seen no send tables.
      send_tables_data_ = std::vector<uint8_t>(data.begin(), data.end());
      return ok();
    }
    case kDemClassInfo: return handle_class_info(payload);
    case kDemStringTables: return handle_string_tables_frame(payload);
    case kDemSignonPacket: return handle_signon_packet(payload);
    case kDemFullPacket:
      // The offset and the tables created so far are recorded before the packet is applied, so the
      // pair describes the state on arrival at this frame.
      fullpacket_offsets_.push_back(start);
      created_tables_at_.emplace_back(start, created_tables_);
      return handle_full_packet(payload);
    default: return ok();
  }
}

Status FirstPassParser::apply_frame(std::span<const uint8_t> demo, WalkedFrame& frame) {
  PreparedFrame* prepared = frame.prepared.get();
  // Frames that no pool thread prepared are decompressed and handled here, on the calling thread.
  if (prepared == nullptr) {
    VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> payload,
                             decompress_frame_payload(demo.subspan(frame.payload_offset(), frame.size),
                                                      frame.compressed));
    return handle_frame(frame.command, frame.start, payload);
  }
  // An error found on the pool is held until the frame's turn, so the failure reported is the
  // earliest in the file and not the first one a thread ran into.
  if (prepared->error) return std::move(*prepared->error);
  // Pool timings are added up here, on one thread, so profile_ needs no locking.
  if (profiling_ && prepared->decompressed) {
    profile_.snappy += prepared->snappy;
    profile_.snappy_frames += 1;
    profile_.snappy_input_bytes += prepared->snappy_input_bytes;
    profile_.snappy_output_bytes += prepared->snappy_output_bytes;
  }
  // Repeats the full-packet bookkeeping of handle_frame with tables decoded in advance; a change
  // to one belongs in both.
  if (frame.command == kDemFullPacket) {
    fullpacket_offsets_.push_back(frame.start);
    created_tables_at_.emplace_back(frame.start, created_tables_);
    apply_full_packet_tables(std::move(prepared->tables));
  }
  return ok();  // otherwise an ignored frame whose payload decompressed
}

// Runs on a pool thread: full packets are decompressed and decoded, ignored frames
// decompressed; the other frames change state the in-order pass keeps.
void FirstPassParser::prepare_frames(std::span<const uint8_t> demo, std::span<WalkedFrame> frames) const {
  // Local to the call, so parallel calls share no buffer and scratch_ is left to the in-order
  // pass.
  std::vector<uint8_t> buffer;
  for (WalkedFrame& f : frames) {
    const bool ignored = is_ignored_command(f.command);
    // Compressed frames of ignored commands are decompressed just to find damaged blocks, since
    // the unprepared path would fail on them too. Uncompressed ones have nothing to check and are
    // passed over.
    if (f.command != kDemFullPacket && !(ignored && f.compressed)) continue;
    auto prepared = std::make_shared<PreparedFrame>();
    std::span<const uint8_t> payload = demo.subspan(f.payload_offset(), f.size);
    if (f.compressed) {
      const auto started = profiling_ ? profile::Clock::now() : profile::Clock::time_point{};
      const tessel::Status status = tessel::stream::decompress_block(payload, buffer);
      if (!status.has_value()) {
        prepared->error = DemoParserError::with_text(ErrorKind::DecompressionFailure, status.error().display());
        f.prepared = std::move(prepared);
        continue;
      }
      if (profiling_) prepared->snappy = profile::Clock::now() - started;
      prepared->decompressed = true;
      prepared->snappy_input_bytes = payload.size();
      prepared->snappy_output_bytes = buffer.size();
      // The view now refers to `buffer`, which the next compressed frame overwrites, so the
      // decoded tables have to own what they keep, as the baselines do.
      payload = buffer;
    }
    if (f.command == kDemFullPacket) {
      auto tables = read_full_packet_tables(payload);
      if (tables.has_value()) {
        prepared->tables = std::move(tables).value();
      } else {
        prepared->error = std::move(tables).error();
      }
    }
    f.prepared = std::move(prepared);
  }
}

// The plain path reads the tables and installs them in one go; `run` splits the two steps when the
// read happens beside the walk.
Status FirstPassParser::handle_class_info(std::span<const uint8_t> payload) {
  // The send tables are read with the tick interval the server info gave.
  VANTORA_ASSIGN_OR_RETURN(SendTablesResult tables, parse_send_tables(send_tables_data_, tick_interval_));
  return install_class_info(payload, std::move(tables));
}

Status FirstPassParser::install_class_info(std::span<const uint8_t> payload, SendTablesResult tables) {
  VANTORA_ASSIGN_OR_RETURN(auto message, decode_lenient<tessel::proto::CDemoClassInfo>(payload));
  // One slot more than there are entries, so ids may start at 0 or at 1. Three entries give slots
  // 0 to 3, and an id of 4 or -1 is refused before it is used as an index.
  auto table = std::make_shared<ClassTable>(message.classes.size() + 1);
  for (const auto& entry : message.classes) {
    const int32_t id = entry.class_id.value_or(0);
    if (id < 0 || static_cast<size_t>(id) >= table->size()) return DemoParserError(ErrorKind::MalformedMessage);
    std::string name = entry.network_name ? entry.network_name->str() : std::string();
    auto it = tables.serializers.find(name);
    // A class without a serializer is not an error; its slot keeps the default record.
    if (it == tables.serializers.end()) continue;
    (*table)[static_cast<size_t>(id)] = ClassRecord{id, std::move(name), std::move(it->second)};
    // The serializer has been moved into the record, so its entry is erased: a later class of the
    // same name is then skipped instead of receiving an emptied serializer.
    tables.serializers.erase(it);
  }
  // The members are replaced only after every entry was accepted, so a malformed message leaves
  // the earlier class data untouched.
  class_table_ = std::move(table);
  quantized_floats_ = std::move(tables.quantized_floats);
  registry_ = std::move(tables.registry);
  return ok();
}

Status FirstPassParser::install_event_list(std::span<const uint8_t> bytes) {
  VANTORA_ASSIGN_OR_RETURN(GameEventDescriptors descriptors, GameEventDescriptors::decode(bytes));
  // Reached only when decoding succeeded, so a bad list does not disturb the current one. A later
  // list replaces the earlier as a whole, without merging.
  event_descriptors_ = std::move(descriptors);
  return ok();
}

FirstPassOutput FirstPassParser::build_output(const ParseSettings& settings, const PropController& controller,
                                              const std::vector<std::string>& added_prop_names,
                                              second_pass::SharedTickSet wanted_ticks,
                                              const std::unordered_set<uint64_t>& wanted_players) const {
  // Tables, header and player data are copied, while settings, controller, class table, quantized
  // floats and event descriptors are handed out as pointers. The parser must therefore outlive the
  // output and not be run again while it is in use.
  FirstPassOutput out;
  out.segment_starts = fullpacket_offsets_;
  out.created_tables_at = created_tables_at_;
  out.string_tables = tables_.string_tables;
  out.added_prop_names = added_prop_names;
  out.avatar_overrides = tables_.avatar_overrides;
  out.settings = &settings;
  out.baselines = tables_.baselines;
  out.prop_controller = &controller;
  out.class_table = class_table_.get();
  out.quantized_floats = &quantized_floats_;
  out.event_descriptors = &event_descriptors_;
  out.wanted_ticks = std::move(wanted_ticks);
  out.wanted_players = wanted_players;
  out.header = header_;
  out.player_infos = tables_.player_infos;
  out.velocity_wanted = controller.velocity_wanted();
  out.list_updated_fields = settings.list_updated_fields;
  out.tick_interval = tick_interval_;
  return out;
}

}  // namespace kestrix::first_pass
