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

constexpr uint64_t kFirstFrame = 16;
constexpr size_t kScratchBytes = 100000;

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

bool is_segment_unsafe_prop(std::string_view name) {
  return std::find(std::begin(kSegmentUnsafeProps), std::end(kSegmentUnsafeProps), name) !=
         std::end(kSegmentUnsafeProps);
}

bool wanted_props_segment_safe(const std::vector<std::string>& names) {
  return std::none_of(names.begin(), names.end(), [](const std::string& n) { return is_segment_unsafe_prop(n); });
}

FirstPassParser::FirstPassParser(const ParseSettings& settings)
    : settings_(settings), profiling_(profile::profiling_enabled()) {
  send_table_settings_.wanted_prop_names = settings.wanted_player_props;
  send_table_settings_.other_prop_names = settings.wanted_other_props;
  send_table_settings_.name_map = settings.real_name_to_user_name;
  send_table_settings_.prop_state_map = settings.wanted_prop_states;
  send_table_settings_.events_wanted = !settings.wanted_events.empty();
  send_table_settings_.grenade_flag_a = settings.grenade_flag_a();
  send_table_settings_.grenade_flag_b = settings.grenade_flag_b();
  prop_controller_ = PropController(send_table_settings_.wanted_prop_names, send_table_settings_.other_prop_names,
                                    send_table_settings_.prop_state_map, send_table_settings_.name_map, false, true,
                                    send_table_settings_.grenade_flag_a, send_table_settings_.grenade_flag_b);
  wanted_players_.insert(settings.wanted_players.begin(), settings.wanted_players.end());
  wanted_ticks_.insert(settings.wanted_ticks.begin(), settings.wanted_ticks.end());
}

Status check_demo_stamp(std::span<const uint8_t> demo) {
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
  position_ += length;
  if (!read->known_command()) return DemoParserError::unknown_demo_cmd(static_cast<int32_t>(h.command));
  return h;
}

Result<std::span<const uint8_t>> FirstPassParser::decompress_frame_payload(std::span<const uint8_t> payload,
                                                                          bool compressed) {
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

void FirstPassParser::read_file_info_after_stop(std::span<const uint8_t> demo) {
  while (position_ + 3 <= demo.size()) {
    auto header = read_frame_varint(demo);
    if (!header.has_value()) return;
    if (position_ + header->size > demo.size()) return;
    const std::span<const uint8_t> raw = demo.subspan(position_, header->size);
    position_ += header->size;
    if (header->command != 2) continue;
    auto payload = decompress_frame_payload(raw, header->compressed);
    if (payload.has_value()) (void)parse_file_info(header_, *payload);
    return;
  }
}

Result<FirstPassOutput> FirstPassParser::run(std::span<const uint8_t> demo) {
  KESTRIX_TRY(check_demo_stamp(demo));
  position_ = kFirstFrame;
  scratch_.assign(kScratchBytes, 0);
  const std::optional<profile::Clock::time_point> start =
      profiling_ ? std::optional(profile::Clock::now()) : std::nullopt;

  while (position_ + 3 <= demo.size()) {
    auto header = read_frame_varint(demo);
    if (!header.has_value()) {
      if (header.error().kind() == ErrorKind::OutOfBytesError) break;
      return header.take_error();
    }
    const FrameHeader& h = *header;
    if (profiling_) {
      profile_.frames += 1;
      if (h.command == 7 || h.command == 16) profile_.skipped_frames += 1;
    }
    if (h.command == 7 || h.command == 16) {
      position_ += h.size;
      continue;
    }
    if (position_ + h.size > demo.size()) {
      position_ += h.size;  // a cut last frame ends the pass
      continue;
    }
    KESTRIX_ASSIGN_OR_RETURN(const std::span<const uint8_t> payload,
                             decompress_frame_payload(demo.subspan(position_, h.size), h.compressed));
    position_ += h.size;
    switch (h.command) {
      case 0: read_file_info_after_stop(demo); position_ = demo.size(); break;
      case 1: KESTRIX_TRY(parse_file_header(header_, payload)); break;
      case 2: KESTRIX_TRY(parse_file_info(header_, payload)); break;
      case 4: {
        KESTRIX_ASSIGN_OR_RETURN(auto message, decode_lenient<tessel::proto::CDemoSendTables>(payload));
        const std::span<const uint8_t> data = bytes_of(message.data);
        send_tables_data_ = std::vector<uint8_t>(data.begin(), data.end());
        break;
      }
      case 5: KESTRIX_TRY(handle_class_info(payload)); break;
      case 6: KESTRIX_TRY(handle_string_tables_frame(payload)); break;
      case 8: KESTRIX_TRY(handle_signon_packet(payload)); break;
      case 13:
        fullpacket_offsets_.push_back(h.start);
        created_tables_at_.emplace_back(h.start, created_tables_);
        KESTRIX_TRY(handle_full_packet(payload));
        break;
      default: break;
    }
  }

  profile::report_loop_profile(profile_, "first", kFirstFrame, start);
  if (std::find(fullpacket_offsets_.begin(), fullpacket_offsets_.end(), kFirstFrame) == fullpacket_offsets_.end())
    fullpacket_offsets_.push_back(kFirstFrame);
  if (event_descriptors_.empty()) {
    if (settings_.fallback_event_list) {
      KESTRIX_TRY(install_event_list(*settings_.fallback_event_list));
    } else {
      KESTRIX_TRY(install_event_list(builtin_event_list()));
    }
  }
  if (!class_table_) return DemoParserError(ErrorKind::ClassMapperNotFoundFirstPass);
  return build_output();
}

Status FirstPassParser::handle_class_info(std::span<const uint8_t> payload) {
  send_table_settings_.tick_interval = tick_interval_;
  KESTRIX_ASSIGN_OR_RETURN(SendTablesResult tables, parse_send_tables(send_tables_data_, send_table_settings_));
  KESTRIX_ASSIGN_OR_RETURN(auto message, decode_lenient<tessel::proto::CDemoClassInfo>(payload));
  auto table = std::make_shared<ClassTable>(message.classes.size() + 1);
  for (const auto& entry : message.classes) {
    const int32_t id = entry.class_id.value_or(0);
    if (id < 0 || static_cast<size_t>(id) >= table->size()) return DemoParserError(ErrorKind::MalformedMessage);
    std::string name = entry.network_name ? entry.network_name->str() : std::string();
    auto it = tables.serializers.find(name);
    if (it == tables.serializers.end()) continue;
    (*table)[static_cast<size_t>(id)] = ClassRecord{id, std::move(name), std::move(it->second)};
    tables.serializers.erase(it);
  }
  class_table_ = std::move(table);
  quantized_floats_ = std::move(tables.quantized_floats);
  schema_ = std::move(tables.schema);
  prop_controller_ = std::move(tables.prop_controller);
  return ok();
}

Status FirstPassParser::install_event_list(std::span<const uint8_t> bytes) {
  KESTRIX_ASSIGN_OR_RETURN(GameEventDescriptors descriptors, GameEventDescriptors::decode(bytes));
  event_descriptors_ = std::move(descriptors);
  return ok();
}

FirstPassOutput FirstPassParser::build_output() const {
  FirstPassOutput out;
  out.segment_starts = fullpacket_offsets_;
  out.created_tables_at = created_tables_at_;
  out.string_tables = tables_.string_tables;
  out.added_prop_names = send_table_settings_.added_prop_names;
  out.avatar_overrides = tables_.avatar_overrides;
  out.settings = &settings_;
  out.baselines = tables_.baselines;
  out.prop_controller = &prop_controller_;
  out.class_table = class_table_.get();
  out.quantized_floats = &quantized_floats_;
  out.event_descriptors = &event_descriptors_;
  out.wanted_ticks = wanted_ticks_;
  out.wanted_players = wanted_players_;
  out.header = header_;
  out.player_infos = tables_.player_infos;
  out.velocity_wanted = prop_controller_.velocity_wanted();
  out.list_updated_fields = settings_.list_updated_fields;
  out.tick_interval = tick_interval_;
  return out;
}

}  // namespace kestrix::first_pass
