/*
 * Reads one segment of a demo frame by frame and feeds its packets to the message loop. The
 * constructor turns the first pass's output into working state: it takes over the tables and
 * wanted lists, and chooses the column storage and the decode filter. run then walks the frames
 * from the start offset, unpacks payloads where needed and stops at a stop frame, the end of the
 * data or the segment's boundary. Entity state, tables and buffers live in the parser and carry
 * over from frame to frame, so frames must be handled in order.
 */
#include "kestrix/parser/second_pass/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/second_pass/message_loop.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/stream/reader/frame_header.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"

namespace kestrix::second_pass {
namespace {

namespace custom_prop = first_pass::custom_prop;

using first_pass::PropCategory;
using tessel::stream::kDemAnimationData, tessel::stream::kDemFullPacket, tessel::stream::kDemPacket,
    tessel::stream::kDemSendTables, tessel::stream::kDemSignonPacket, tessel::stream::kDemStop,
    tessel::stream::kDemStringTables;
using first_pass::PropInfo;

constexpr size_t kFieldPathSlots = 8192;
constexpr size_t kDecompressBufferBytes = 122880;
constexpr size_t kMessageBufferBytes = 400000;

// Projection kind of one wanted prop (which projected string column the collectors build).
uint8_t projection_kind(const PropInfo& p) {
  const auto category = static_cast<uint8_t>(p.prop_category);
  // 255 means no projection, while 0 is a real kind, so a result must not be tested against zero.
  // The switch below is reached only for categories under 7.
  if (category > 7) return 255;
  if (category == 7) return 0;
  switch (p.prop_category) {
    case PropCategory::Controller:
      return p.prop_name == "CCSPlayerController.m_szCrosshairCodes" ? 1 : 255;
    case PropCategory::Team:
      return p.prop_name == "CCSTeam.m_szTeamname" || p.prop_name == "CCSTeam.m_szClanTeamname" ? 2 : 255;
    case PropCategory::Other: return p.prop_name == "m_szCustomName" ? 3 : 255;
    case PropCategory::Custom:
      // Custom props are told apart by id, except for one matched by its full name.
      if (p.prop_id == custom_prop::kAgentSkin) return 4;
      if (p.prop_name == "CCSPlayerController.m_iCompTeammateColor") return 5;
      if (p.prop_id == custom_prop::kActiveWeaponOriginalOwner) return 8;
      if (p.prop_id == custom_prop::kWeaponSkin) return 7;
      if (p.prop_id == custom_prop::kWeaponName) return 6;
      return 255;
    default: return 255;
  }
}

// Props a row-channel parse can read without the game-rules, team or weapon entities.
bool is_plain_prop(const PropInfo& p) {
  switch (p.prop_category) {
    case PropCategory::Rules:
    case PropCategory::Controller:
    case PropCategory::Pawn:
    case PropCategory::Name:
    case PropCategory::Steamid:
    case PropCategory::Tick:
    case PropCategory::GameTime: return true;
    case PropCategory::Custom:
      // A custom prop counts as plain only if listed here. One left out makes build_decode_filter
      // keep every special id, which costs decoding but loses none of them.
      switch (p.prop_id) {
        case custom_prop::kEntityId:
        case custom_prop::kServerTick:
        case custom_prop::kUsercmdAttack1StartHistoryIndex:
        case custom_prop::kUsercmdAttack2StartHistoryIndex:
        case custom_prop::kUsercmdInputHistory:
        case custom_prop::kUsercmdSubtickMoves:
        case custom_prop::kUsercmdClientTick: return true;
        default: return false;
      }
    default: return false;
  }
}

// Builds a byte mask indexed by prop id, where 1 marks an id to decode; an id at or past the
// mask's size is not wanted. Wanted ids 2 and 5 give a mask of six bytes with slots 2 and 5 set.
// `plain` is an output and is overwritten whatever it held.
std::optional<std::vector<uint8_t>> build_decode_filter(const first_pass::PropController& pc, bool& plain) {
  plain = pc.prop_states().empty() &&
          std::all_of(pc.prop_infos().begin(), pc.prop_infos().end(), is_plain_prop);
  std::vector<uint32_t> ids;
  for (const PropInfo& p : pc.prop_infos()) ids.push_back(p.prop_id);
  // Props used in state conditions must be decoded even when they are not output columns.
  for (const auto& [info, value] : pc.prop_states()) ids.push_back(info.prop_id);
  if (plain) {
    namespace SpecialProp = first_pass::SpecialProp;
    // A plain parse still needs these five ids besides the requested props. A slot without an id
    // is passed over.
    for (size_t slot : {SpecialProp::kControllerTeamNum, SpecialProp::kControllerPlayerName,
                        SpecialProp::kControllerSteamId, SpecialProp::kControllerPlayerPawn, SpecialProp::kTeamTeamNum})
      if (const auto id = pc.special_ids()[slot]) ids.push_back(*id);
  } else {
    for (size_t slot = 0; slot < first_pass::kSpecialPropCount; ++slot)
      if (const auto id = pc.special_ids()[slot]) ids.push_back(*id);
  }
  std::vector<uint8_t> filter;
  for (uint32_t id : ids) {
    // Ids from kFieldPropIdEnd up are not entity fields; leaving them out also bounds the mask's
    // size.
    if (id >= first_pass::kFieldPropIdEnd) continue;
    if (filter.size() <= id) filter.resize(id + 1, 0);
    filter[id] = 1;
  }
  return filter;
}

// A tick interval text from the header map: a finite number above zero.
std::optional<float> parse_tick_interval(const first_pass::HeaderMap& header) {
  const auto it = header.find("server_tick_interval");
  if (it == header.end()) return std::nullopt;
  const std::string& text = it->second;
  float value = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "0.015625" is accepted, while "0.015625s", " 0.5" and an
  // empty text give no value.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The negated comparison also rejects NaN, which compares false with everything; isfinite
  // rejects infinity.
  if (!(value > 0.0f) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Matches the text anywhere in a name. One match makes the message loop read user command
// messages.
bool contains_usercmd(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& n) { return n.find("usercmd") != std::string::npos; });
}

}  // namespace

std::vector<std::string> host_arguments() {
  std::vector<std::string> args;
  // The kernel separates the arguments with NUL bytes. Where this path does not exist the stream
  // fails to open and the list stays empty, which leaves debug output off.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// Index 0 is the program, so this tests its second argument, and only the exact lowercase text
// counts.
bool debug_lines_wanted(const std::vector<std::string>& arguments) {
  return arguments.size() >= 3 && arguments[2] == "true";
}

// The name is recorded before the filter is asked, so seen_event_names also holds names the filter
// rejects.
bool record_event_name(SecondPassParser& parser, std::string_view name) {
  if (parser.seen_event_names.find(std::string(name)) == parser.seen_event_names.end())
    parser.seen_event_names.emplace(name);
  return parser.event_filter.wanted(name);
}

// first_pass is taken by value so that its tables and lists can be moved out near the end; code
// added after those moves must not read them from it. settings may be null, which leaves the
// members' defaults, but prop_controller and server_classes are dereferenced unchecked and must be
// set.
SecondPassParser::SecondPassParser(first_pass::FirstPassOutput first_pass, uint64_t start, bool single,
                                   std::optional<uint64_t> limit, const std::array<bool, 6>& flags)
    : settings(first_pass.settings),
      prop_controller(first_pass.prop_controller),
      server_classes(first_pass.class_table),
      game_event_list(first_pass.event_descriptors),
      feature_flags(flags),
      single_segment(single),
      start_offset(start),
      position(start),
      end_limit(limit) {
  if (settings != nullptr) {
    if (settings->lookup_table != nullptr) field_path_table = *settings->lookup_table;
    cancel_flag = settings->cancel_flag;
  }

  // Must be known before the decode filter is decided, because debug output rules the filter out.
  debug_print = debug_lines_wanted(host_arguments());

  const std::vector<PropInfo>& infos = prop_controller->prop_infos();
  const bool projectile_rows = settings != nullptr && settings->parse_projectiles;
  const bool inferno_rows = settings != nullptr && settings->parse_infernos;
  if (deferred_columns_allowed(*prop_controller, projectile_rows, inferno_rows)) {
    deferred_columns.emplace(infos.size());
    if (!sparse_columns_disabled()) {
      auto plan = plan_scalar_columns(infos, *server_classes);
      if (!plan.empty()) sparse_columns.emplace(std::move(plan), infos);
    }
  }
  // Every prop the sparse columns do not cover is stored densely. With four props and sparse
  // columns covering 1 and 3, the dense list is 0 and 2; without sparse columns it holds all four.
  for (size_t i = 0; i < infos.size(); ++i)
    if (!sparse_columns || !sparse_columns->covers(i)) dense_prop_indexes.push_back(i);
  if (deferred_columns)
    property_profile = profile::PropertyProfiler::from_env(
        infos.size(), sparse_columns ? sparse_columns->column_count() : 0);
  // One entry per prop in the order of infos, so a prop's index works for both.
  projection_kinds.reserve(infos.size());
  for (const PropInfo& p : infos) projection_kinds.push_back(projection_kind(p));

  special_id_flags = build_special_id_flags(prop_controller->special_ids());
  collect_field_names = first_pass.list_updated_fields;
  plain_player_props = feature_flags[kFeatureDecodeFilter];
  if (feature_flags[kFeatureDecodeFilter] && !debug_print && !collect_field_names) {
    // Plain props alone are not enough for the reduced row context: one of flags 1 to 4,
    // projectiles or grenades is enough to turn it off.
    const bool features_off = !feature_flags[1] && !feature_flags[2] && !feature_flags[3] && !feature_flags[4] &&
                              (settings == nullptr || (!settings->parse_projectiles && !settings->grenades.value_or(false)));
    decode_filter = build_decode_filter(*prop_controller, plain_player_props);
    plain_player_props = plain_player_props && features_off;
    reduced_row_context = plain_player_props;
  }

  profile_enabled = profile::profiling_enabled();
  if (settings != nullptr) {
    usercmd_wanted = contains_usercmd(settings->wanted_player_props);
    parse_entities = settings->parse_entities;
    projectiles_wanted = settings->parse_projectiles;
    smoke_voxels_wanted = settings->grenades.value_or(false);
    infernos_wanted = settings->parse_infernos;
    // Assigned first, because the filter on the next line is built from the member.
    wanted_events = settings->wanted_events;
    event_filter = EventNameFilter(wanted_events);
  }
  tick_interval = parse_tick_interval(first_pass.header);

  // Room reserved, not filled: pages are touched only as updates need them (a segment set-up
  // that zero-fills buffers costs page faults that do not scale across workers).
  field_paths.reserve(kFieldPathSlots);
  extend_entity_table(entity_table, kInitialEntitySlots, EntityRecord{});

  tables.string_tables = std::move(first_pass.string_tables);
  tables.baselines = std::move(first_pass.baselines);
  tables.player_infos = std::move(first_pass.player_infos);
  wanted_ticks = std::move(first_pass.wanted_ticks);
  wanted_players = std::move(first_pass.wanted_players);
  // A segment that starts at a full packet reads later table updates with the tables the
  // demo had created by then.
  for (auto& [offset, created] : first_pass.created_tables_at) {
    // Only an exact offset match counts. Without one starts_at_full_packet stays false, and run
    // treats the segment as the demo's first.
    if (offset != start_offset) continue;
    starts_at_full_packet = true;
    created_tables = std::move(created);
    break;
  }
}

// Returns ok for each normal end, including data cut off inside a frame. Cancellation, an unknown
// command, failed decompression and errors from packet handling are returned as errors.
Status SecondPassParser::run(std::span<const uint8_t> data) {
  const std::optional<profile::Clock::time_point> loop_start =
      profile_enabled ? std::optional(profile::Clock::now()) : std::nullopt;
  // Both grow to what a frame or message needs (decompression sizes its output, the message
  // loop sizes the copy of an unaligned payload); reserving spares the zero fill.
  decompress_buffer.reserve(kDecompressBufferBytes);
  message_buffer.reserve(kMessageBufferBytes);

  for (;;) {
    // Checked once per frame, so a cancel waits for the current frame to finish. Relaxed order is
    // enough, as the flag guards no other data.
    if (cancel_flag != nullptr && cancel_flag->load(std::memory_order_relaxed))
      return DemoParserError(ErrorKind::Cancelled);
    // A header holds three varints of at least one byte each. At position 98 of 100 bytes only two
    // are left, so the loop ends.
    if (position + 3 > data.size()) break;

    // The data may end inside the header (a normal end).
    size_t header_length = 0;
    const auto header = tessel::stream::read_frame_header(data.subspan(position), header_length);
    if (!header) break;
    position += header_length;
    const uint32_t size = header->size;
    // Set before the payload is handled, so handlers see the tick of their own frame.
    frame_tick = static_cast<int32_t>(header->tick);
    const uint32_t kind = header->command;
    const bool compressed = header->compressed;
    if (!header->known_command()) return DemoParserError::unknown_demo_cmd(static_cast<int32_t>(kind));

    if (profile_enabled) profile.frames += 1;
    if (kind == kDemSendTables || kind == kDemAnimationData || kind == kDemStringTables) {
      if (profile_enabled) profile.skipped_frames += 1;
      // No bounds check is needed: if this passes the end of the data, the check at the top of the
      // loop ends the run.
      position += size;
      continue;
    }
    // A parallel segment ends at the next segment's full packet, which that segment reads.
    if (kind == kDemFullPacket && !end_limit && !single_segment &&
        (!starts_at_full_packet || full_packets_handled != 0))
      break;
    // A frame whose payload runs past the end of the data is not handled; one that ends
    // exactly at the end is.
    if (position + size > data.size()) {
      position += size;
      continue;
    }
    std::span<const uint8_t> payload = data.subspan(position, size);
    if (compressed && size == 0) {
      payload = {};  // an empty compressed payload is an empty payload
    } else if (compressed) {
      const auto started = profile_enabled ? profile::Clock::now() : profile::Clock::time_point{};
      const tessel::Status status = tessel::stream::decompress_block(payload, decompress_buffer);
      if (!status.has_value())
        return DemoParserError::with_text(ErrorKind::DecompressionFailure, status.error().display());
      if (profile_enabled) {
        profile.snappy += profile::Clock::now() - started;
        profile.snappy_frames += 1;
        profile.snappy_input_bytes += size;
        profile.snappy_output_bytes += decompress_buffer.size();
      }
      // The payload now views the shared buffer, which the next compressed frame overwrites, so
      // nothing may keep a view of it beyond this frame.
      payload = decompress_buffer;
    }
    // Moved before handling, so the limit check below compares the end of this frame.
    position += size;

    switch (kind) {
      case kDemStop: goto done;
      case kDemPacket:
      case kDemSignonPacket: VANTORA_TRY(handle_packet_frame(payload)); break;
      case kDemFullPacket:
        if (end_limit) {
          // The limit is tested at full packets only; other packets past it are still read until
          // the next one. With a limit of 5000, a full packet ending at 5000 is handled and one
          // ending at 5001 ends the run.
          if (position > *end_limit) goto done;
          VANTORA_TRY(handle_full_packet_frame(payload, true));
        } else if (single_segment) {
          // A single segment has followed the entities all along, so the packet's entity messages
          // are skipped while its tables are still applied.
          VANTORA_TRY(handle_full_packet_frame(payload, false));
        } else {
          // The first segment runs up to the first full packet; every other segment from its
          // own full packet up to the next one (stopped before its payload, above).
          VANTORA_TRY(handle_full_packet_frame(payload, true));
          // This count ends the segment: its own full packet is read at count 0, and the next one
          // finds the count at 1 and stops the loop.
          full_packets_handled += 1;
        }
        break;
      default: break;
    }
  }
done:
  // Error returns above bypass this report.
  profile::report_loop_profile(profile, "second", start_offset, loop_start);
  return ok();
}

Status SecondPassParser::handle_packet_frame(std::span<const uint8_t> payload) {
  const auto started = profile_enabled ? profile::Clock::now() : profile::Clock::time_point{};
  VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> data, first_pass::read_packet_data(payload));
  if (profile_enabled) {
    profile.phase_durations[0] += profile::Clock::now() - started;
    profile.phase_calls[0] += 1;
  }
  tessel::stream::SliceReader reader(data);
  // Ordinary packets decode entities and collect rows for the tick.
  return run_message_loop(*this, reader, message_buffer, true, false);
}

// Applies the string table snapshot first and then runs the packet, so the packet's messages see
// the refreshed baselines and player infos. `handle` controls only whether entity messages are
// decoded; the snapshot is applied either way.
Status SecondPassParser::handle_full_packet_frame(std::span<const uint8_t> payload, bool handle) {
  VANTORA_ASSIGN_OR_RETURN(const auto full, first_pass::decode_lenient<tessel::proto::CDemoFullPacket>(payload));
  if (full.string_table) {
    for (const auto& table : full.string_table->tables) {
      if (!table.table_name) continue;
      const std::string_view name = table.table_name->view();
      if (name == first_pass::kInstanceBaselineTable) {
        for (const auto& item : table.items) {
          // An item with a missing or unreadable class id is stored under 0xFFFFFFFF; several such
          // items share that entry and the last one wins.
          const uint32_t class_id =
              item.str ? first_pass::parse_baseline_class_id(item.str->view()).value_or(0xFFFFFFFFu) : 0xFFFFFFFFu;
          const auto value = first_pass::bytes_of(item.data);
          // Replaces an earlier baseline of the class. The bytes are copied because the payload
          // does not outlive the frame.
          tables.baselines.insert_or_assign(class_id, std::vector<uint8_t>(value.begin(), value.end()));
        }
      } else if (name == first_pass::kUserInfoTable) {
        for (const auto& item : table.items) {
          auto record = first_pass::decode_player_info(first_pass::bytes_of(item.data));
          // A skipped record leaves the player info already stored in place.
          if (!record.has_value() || record->xuid == 0) continue;
          // Copied out first, since the record is moved from in the same call that needs the key.
          const int32_t user_id = record->user_id;
          tables.player_infos.insert_or_assign(user_id, std::move(record).value());
        }
      }
    }
  }
  // A full packet may carry tables alone.
  if (!full.packet) return ok();
  tessel::stream::SliceReader reader(first_pass::bytes_of(full.packet->data));
  return run_message_loop(*this, reader, message_buffer, handle, true);
}

}  // namespace kestrix::second_pass
