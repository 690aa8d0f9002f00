/*
 * Walks the messages packed into one packet and routes each by its kind. message_is_read decides
 * from the parser's flags whether a payload is worth touching, and dispatch calls the handler for
 * it. Entity packets bypass dispatch, because run_message_loop also notifies the observer and
 * collects the tick's rows for them. Handlers share their state through the parser, so messages
 * must be handled in stream order. Events a handler holds back live in a DeferredEvents local to
 * one call.
 */
#include "kestrix/parser/second_pass/message_loop.h"

#include "kestrix/parser/first_pass/read_bits.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/entities/packet_entities.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/events/game_events.h"
#include "kestrix/parser/second_pass/events/user_messages.h"
#include "kestrix/parser/second_pass/message_kind.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/server_messages.h"
#include "kestrix/parser/second_pass/usercmd/usercmd_handler.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::second_pass {
namespace {

// Slots in the profile's phase arrays; slot 0 is filled by handle_packet_frame before the loop
// starts.
constexpr size_t kPhaseUsercmd = 2;
constexpr size_t kPhaseOtherMessages = 3;
constexpr size_t kPhaseMessageCopy = 1;

Status dispatch(SecondPassParser& parser, uint8_t kind, std::span<const uint8_t> payload, DeferredEvents& deferred) {
  switch (kind) {
    case kKindNetTick: return handle_net_tick(parser, payload);
    case kKindSetConVar: return handle_set_convar(parser, payload);
    case kKindServerInfo: return handle_server_info(parser, payload);
    case kKindCreateStringTable: return handle_create_string_table(parser, payload);
    case kKindUpdateStringTable: return handle_update_string_table(parser, payload);
    case kKindVoiceData: return handle_voice_data(parser, payload);
    case kKindClearAllStringTables: release_string_tables(parser); return ok();
    case kKindUserCommands: apply_user_commands(parser, payload); return ok();
    case kKindSayText: return handle_say_text(parser, payload);
    case kKindSayText2: return handle_say_text2(parser, payload);
    case kKindGameEvent: return handle_game_event(parser, payload, deferred);
    // This kind passes message_is_read, so its payload is still bounds-checked, but nothing is
    // taken from it.
    case kKindPlayerStatsUpdate: return ok();
    case kKindServerRankUpdate: return handle_rank_update(parser, payload);
    case kKindItemDrops: return handle_item_drops(parser, payload);
    case kKindEndOfMatch: return handle_end_of_match_data(parser, payload);
    case kKindFireBullets: return handle_fire_bullets(parser, payload);
    case kKindBulletHit: return handle_player_bullet_hit(parser, payload);
    default: return ok();
  }
}

}  // namespace

bool message_is_read(const SecondPassParser& parser, uint8_t kind, bool parse_entities) {
  const auto& f = parser.feature_flags;
  switch (kind) {
    // These kinds are read whatever the feature flags say.
    case kKindNetTick:
    case kKindServerInfo:
    case kKindCreateStringTable:
    case kKindUpdateStringTable:
    case kKindClearAllStringTables:
    case kKindPlayerStatsUpdate: return true;
    case kKindSetConVar:
    case kKindSayText:
    case kKindSayText2:
    case kKindGameEvent:
    case kKindServerRankUpdate:
    case kKindFireBullets:
    case kKindBulletHit: return f[kFeatureEvents];
    case kKindVoiceData: return f[kFeatureVoice];
    case kKindItemDrops: return f[kFeatureItemDrops];
    case kKindEndOfMatch: return f[kFeatureEndOfMatch];
    // Without entity decoding the message is skipped, and with it the per-tick rows, which
    // would hold nothing but the player table's ticks, steamids and names.
    case kKindPacketEntities: return parse_entities && parser.parse_entities;
    // Set in the parser's constructor when a wanted player prop has "usercmd" in its name.
    case kKindUserCommands: return parser.usercmd_wanted;
    default: return false;
  }
}

Status run_message_loop(SecondPassParser& parser, tessel::stream::SliceReader& reader,
                        std::vector<uint8_t>& message_buffer, bool parse_entities, bool from_full_packet) {
  DeferredEvents deferred;
  const bool profiling = parser.profile_enabled;
  // A size varint alone takes 8 bits and an id must precede it, so 8 or fewer leftover bits cannot
  // hold a message and count as padding.
  while (reader.bits_remaining() > 8) {
    const uint32_t id = reader.read_ubit_var();
    const uint32_t size = reader.read_var_u32();
    const uint8_t kind = message_kind_of(id);
    if (!message_is_read(parser, kind, parse_entities)) {
      VANTORA_TRY(first_pass::skip_bytes(reader, size));
      continue;
    }

    // A payload at a byte boundary is used where it lies; others are copied out.
    const auto copy_started = profiling ? profile::Clock::now() : profile::Clock::time_point{};
    // The view points into the packet or into message_buffer, which the next unaligned message
    // overwrites, so a handler must copy any bytes it keeps.
    std::span<const uint8_t> payload;
    if (reader.is_byte_aligned()) {
      const uint64_t left = reader.bits_remaining() / 8;
      if (left < size) return DemoParserError::failed_byte_read(left, size);
      payload = reader.read_bytes_view(size);
    } else {
      // The length is checked before growing, so a corrupt size ends in an error and not in a huge
      // allocation. The division rounds down: 805 bits left make 100 whole bytes, so a size of 101
      // fails.
      if (message_buffer.size() < size) {
        const uint64_t left = reader.bits_remaining() / 8;
        if (left < size) return DemoParserError::failed_byte_read(left, size);
        message_buffer.resize(size, 0);
      }
      VANTORA_TRY(first_pass::read_bytes_into(reader, size, message_buffer));
      // The buffer never shrinks here and may be longer than this message, hence the explicit
      // size.
      payload = std::span<const uint8_t>(message_buffer.data(), size);
    }
    if (profiling) {
      parser.profile.phase_durations[kPhaseMessageCopy] += profile::Clock::now() - copy_started;
      parser.profile.phase_calls[kPhaseMessageCopy] += 1;
    }

    if (kind == kKindPacketEntities) {
      const auto started = profiling ? profile::Clock::now() : profile::Clock::time_point{};
      VANTORA_TRY(handle_packet_entities(parser, payload, from_full_packet));
      if (profiling) {
        parser.profile.entity_messages += 1;
        parser.profile.entity_parse += profile::Clock::now() - started;
      }
      // The observer runs after the entities are updated and before the rows are collected.
      if (parser.entity_observer != nullptr) parser.entity_observer->on_packet_entities(parser, from_full_packet);
      // A full packet's entities update the state but yield no rows.
      if (!from_full_packet) {
        const auto collect_started = profiling ? profile::Clock::now() : profile::Clock::time_point{};
        collect_tick(parser);
        if (profiling) parser.profile.entity_collect += profile::Clock::now() - collect_started;
      }
      continue;
    }
    const size_t phase = kind == kKindUserCommands ? kPhaseUsercmd : kPhaseOtherMessages;
    const auto started = profiling ? profile::Clock::now() : profile::Clock::time_point{};
    Status status = dispatch(parser, kind, payload, deferred);
    if (profiling) {
      parser.profile.phase_durations[phase] += profile::Clock::now() - started;
      parser.profile.phase_calls[phase] += 1;
    }
    // Checked after the timing, so a failing handler's time is counted too.
    VANTORA_TRY(status);
  }
  // Reached only when every message succeeded.
  finish_deferred_events(parser, deferred);
  return ok();
}

}  // namespace kestrix::second_pass
