#include "kestrix/parser/second_pass/server_messages.h"

#include <cmath>

#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/second_pass/event_fields.h"
#include "kestrix/parser/second_pass/game_events.h"
#include "kestrix/parser/second_pass/parser.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/text/utf8.h"

namespace kestrix::second_pass {

using first_pass::decode_lenient;
using first_pass::scan_lenient;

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
  if (info.tick_interval && std::isfinite(*info.tick_interval) && *info.tick_interval > 0.0f)
    parser.tick_interval = *info.tick_interval;
  return ok();
}

Status handle_create_string_table(SecondPassParser& parser, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const auto create, decode_lenient<tessel::proto::CSvcMsgCreateStringTable>(payload));
  const std::string name = lossy_text(create.name);
  if (!first_pass::is_kept_table(name)) {
    parser.created_tables.emplace_back(std::nullopt);
    return ok();
  }
  const tessel::string_table::StringTableSettings settings = tessel::string_table::settings_of(create);
  parser.created_tables.emplace_back(CreatedTable{name, settings});
  std::span<const uint8_t> data = first_pass::bytes_of(create.string_data);
  if (create.data_compressed.value_or(false)) {
    if (!tessel::stream::decompress_block(data, parser.scratch).has_value())
      return DemoParserError(ErrorKind::MalformedMessage);
    data = parser.scratch;
  }
  return first_pass::parse_first_pass_string_table(parser.tables, data, create.num_entries.value_or(0), name,
                                                   settings);
}

Status handle_update_string_table(SecondPassParser& parser, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const auto update, decode_lenient<tessel::proto::CSvcMsgUpdateStringTable>(payload));
  const int32_t table_id = update.table_id.value_or(0);
  if (table_id < 0 || static_cast<size_t>(table_id) >= parser.created_tables.size()) return ok();
  const auto& created = parser.created_tables[static_cast<size_t>(table_id)];
  if (!created) return ok();
  const std::string name = created->name;  // copied: the table list may grow meanwhile
  const tessel::string_table::StringTableSettings settings = created->settings;
  return first_pass::parse_first_pass_string_table(parser.tables, first_pass::bytes_of(update.string_data),
                                                   update.num_changed_entries.value_or(0), name, settings);
}

void release_string_tables(SecondPassParser& parser) {
  parser.tables.string_tables.clear();
  parser.created_tables.clear();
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
  if (!record_event_name(parser, "server_cvar")) return ok();
  VANTORA_ASSIGN_OR_RETURN(const auto message, decode_lenient<tessel::proto::CNetMsgSetConVar>(payload));
  if (!message.convars) return ok();
  for (const auto& cvar : message.convars->cvars) {
    EventRow row = make_event_row(parser, "server_cvar");
    row.fields.emplace_back("value", Variant::string(lossy_text(cvar.value)));
    row.fields.emplace_back("name", Variant::string(lossy_text(cvar.name)));
    row.fields.emplace_back("tick", Variant::i32(parser.frame_tick));
    append_event_other_fields(parser, row.fields);
    parser.events.push_back(std::move(row));
  }
  return ok();
}

}  // namespace kestrix::second_pass
