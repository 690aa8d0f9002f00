/*
 * Applies single network messages to the state of the segment's parser. The string-table handlers
 * pass the parser's tables and its created-table list to the first-pass code, so creates, updates
 * and a clear all work on the same pair. Voice packets and console variables are appended to the
 * parser's output lists, stamped with the frame tick held at the call, so that tick must be set
 * before they are handled. A failed decode is handed back as an error, except for voice data.
 */
#include "kestrix/parser/second_pass/server_messages.h"

#include <cmath>

#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/first_pass/string_table_messages.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/events/game_events.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/text/utf8.h"

namespace kestrix::second_pass {

using first_pass::decode_lenient;
using first_pass::scan_lenient;

// Scans the fields without building the message. If the tick occurs twice the last one wins, and a
// payload without it sets the net tick to 0 and does not keep the old value.
Status handle_net_tick(SecondPassParser& parser, std::span<const uint8_t> payload) {
  constexpr uint32_t kTickField = 1;
  uint32_t tick = 0;
  VANTORA_TRY(scan_lenient<tessel::proto::CNetMsgTick>(payload, [&](const tessel::proto::wire::ScannedField& f) {
    if (f.number == kTickField) tick = static_cast<uint32_t>(f.value);
  }));
  parser.net_tick = static_cast<int32_t>(tick);
  return ok();
}

Status handle_server_info(SecondPassParser& parser, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const auto info, decode_lenient<tessel::proto::CSvcMsgServerInfo>(payload));
  // A missing, infinite, NaN, zero or negative interval leaves the one already held in force.
  if (info.tick_interval && std::isfinite(*info.tick_interval) && *info.tick_interval > 0.0f)
    parser.tick_interval = *info.tick_interval;
  return ok();
}

Status handle_create_string_table(SecondPassParser& parser, std::span<const uint8_t> payload) {
  return first_pass::apply_create_string_table(parser.tables, parser.created_tables, payload,
                                               first_pass::TextCheck::Lenient, parser.scratch);
}

Status handle_update_string_table(SecondPassParser& parser, std::span<const uint8_t> payload) {
  return first_pass::apply_update_string_table(parser.tables, parser.created_tables, payload,
                                               first_pass::TextCheck::Lenient);
}

void release_string_tables(SecondPassParser& parser) {
  first_pass::clear_string_tables(parser.tables, parser.created_tables);
}

Status handle_voice_data(SecondPassParser& parser, std::span<const uint8_t> payload) {
  auto decoded = decode_lenient<tessel::proto::CSvcMsgVoiceData>(payload);
  if (!decoded.has_value()) return ok();
  const tessel::proto::CSvcMsgVoiceData& m = *decoded;
  VoiceRecord record;
  record.tick = parser.frame_tick;
  if (m.audio) {
    const tessel::proto::CMsgVoiceAudio& a = *m.audio;
    VoiceAudio audio;
    audio.format = a.format;
    // The bytes are copied so the record owns its audio once the payload is gone. An absent field
    // stays absent, distinct from one that is present but empty.
    if (a.voice_data) {
      const auto bytes = a.voice_data->bytes();
      audio.voice_data = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    audio.sequence_bytes = a.sequence_bytes;
    audio.section_number = a.section_number;
    audio.sample_rate = a.sample_rate;
    audio.uncompressed_sample_offset = a.uncompressed_sample_offset;
    audio.num_packets = a.num_packets;
    audio.packet_offsets = a.packet_offsets;
    audio.voice_level = a.voice_level;
    record.audio = std::move(audio);
  }
  record.client = m.client;
  record.proximity = m.proximity;
  record.xuid = m.xuid;
  record.audible_mask = m.audible_mask;
  record.message_tick = m.tick;
  record.passthrough = m.passthrough;
  parser.voice_records.push_back(std::move(record));
  return ok();
}

Status handle_set_convar(SecondPassParser& parser, std::span<const uint8_t> payload) {
  // Asked before decoding: when this returns false the payload is not read at all, so even a
  // malformed one then counts as success.
  if (!record_event_name(parser, "server_cvar")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto message, decode_lenient<tessel::proto::CNetMsgSetConVar>(payload));
  if (!message.convars) return ok();
  // A message with three variables gives three rows, all with the same frame tick.
  for (const auto& cvar : message.convars->cvars) {
    EventRow row = make_event_row(parser, "server_cvar");
    row.fields.emplace_back("value", Variant::string(lossy_text(cvar.value)));
    row.fields.emplace_back("name", Variant::string(lossy_text(cvar.name)));
    row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
    // Runs after the row's own three fields are in place, so the extra ones follow them.
    append_event_other_fields(parser, row.fields);
    parser.events.push_back(std::move(row));
  }
  return ok();
}

}  // namespace kestrix::second_pass
