// The first pass's handlers of signon packets (server info, string tables, event list),
// string-table frames (avatar overrides) and full packets (baselines, player records).
#include <cmath>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/first_pass/message_decode.h"
#include "kestrix/parser/first_pass/read_bits.h"
#include "kestrix/parser/first_pass/string_table_messages.h"
#include "tessel/entity/field/field_value.h"
#include "kestrix/parser/second_pass/message_kind.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::first_pass {
namespace {

// Length of the Unicode white-space character at text[i], 0 when there is none.
size_t space_length(std::string_view t, size_t i) {
  // t[i] is read without a bounds check, so callers must pass an i below t.size().
  const auto b = static_cast<uint8_t>(t[i]);
  if (b == ' ' || (b >= 0x09 && b <= 0x0D)) return 1;
  // substr stops at the end of the text, so a sequence cut short there compares unequal instead of
  // being read past the end.
  auto is = [&](std::string_view seq) { return t.substr(i, seq.size()) == seq; };
  if (is("\xC2\x85") || is("\xC2\xA0")) return 2;
  static constexpr std::string_view kThreeByte[] = {"\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                                    "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (std::string_view seq : kThreeByte)
    if (is(seq)) return 3;
  // E2 80 83 passes and counts as 3 bytes, while E2 80 8B fails the upper bound and is kept as
  // text.
  if (b == 0xE2 && i + 2 < t.size() && static_cast<uint8_t>(t[i + 1]) == 0x80 &&
      static_cast<uint8_t>(t[i + 2]) >= 0x80 && static_cast<uint8_t>(t[i + 2]) <= 0x8A)
    return 3;  // U+2000..U+200A
  return 0;
}

std::string_view trim_unicode_space(std::string_view t) {
  while (!t.empty()) {
    const size_t n = space_length(t, 0);
    if (n == 0) break;
    t.remove_prefix(n);
  }
  while (!t.empty()) {
    // The last character starts at the last byte that is not a continuation byte.
    size_t start = t.size() - 1;
    while (start > 0 && (static_cast<uint8_t>(t[start]) & 0xC0) == 0x80) --start;
    const size_t n = space_length(t, start);
    // The match must reach the very end. In "a", space, 0x80 the scan steps back to the space, but
    // 1 + 1 is not 3, so trimming stops and the stray byte stays.
    if (n == 0 || start + n != t.size()) break;
    t.remove_suffix(n);
  }
  return t;
}

// A missing or unreadable key does not drop the row. It gets the id 0xFFFFFFFF, and since
// baselines are stored by id, the last such row replaces the earlier ones.
uint32_t full_packet_class_id(const std::optional<tessel::proto::wire::ProtoBytes>& key) {
  if (!key) return 0xFFFFFFFFu;
  return parse_baseline_class_id(key->view()).value_or(0xFFFFFFFFu);
}

}  // namespace

Status FirstPassParser::handle_signon_packet(std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const std::span<const uint8_t> data, read_packet_data(payload));
  tessel::stream::SliceReader stream(data);
  std::vector<uint8_t> unaligned;
  std::vector<uint8_t> unpacked;
  // Eight or fewer leftover bits end the loop, so the padding of the last byte is not read as
  // another message.
  while (stream.bits_remaining() > 8) {
    const uint32_t id = stream.read_ubit_var();
    const uint32_t size = stream.read_var_u32();
    // Whole bytes left, rounded down: 83 bits give 10, so a size of 11 fails here before anything
    // is read or copied.
    const uint64_t left = stream.bits_remaining() / 8;
    if (left < size) return DemoParserError::failed_byte_read(left, size);
    std::span<const uint8_t> message;
    if (stream.is_byte_aligned()) {
      message = stream.read_bytes_view(size);
    } else {
      // Ids are bit-packed, so a body can start inside a byte and must be shifted into a buffer.
      // The next unaligned message overwrites that buffer, so a handler has to copy what it keeps,
      // as GameEventDescriptors::decode does.
      stream.read_bytes_into(size, unaligned);
      message = unaligned;
    }
    switch (second_pass::message_kind_of(id)) {
      case second_pass::kKindServerInfo: VANTORA_TRY(handle_server_info(message)); break;
      case second_pass::kKindCreateStringTable:
        VANTORA_TRY(apply_create_string_table(tables_, created_tables_, message, TextCheck::Strict, unpacked));
        break;
      case second_pass::kKindUpdateStringTable:
        VANTORA_TRY(apply_update_string_table(tables_, created_tables_, message, TextCheck::Strict));
        break;
      case second_pass::kKindClearAllStringTables: clear_string_tables(tables_, created_tables_); break;
      case second_pass::kKindGameEventList: VANTORA_TRY(install_event_list(message)); break;
      default: break;
    }
  }
  return ok();
}

Status FirstPassParser::handle_server_info(std::span<const uint8_t> message) {
  VANTORA_ASSIGN_OR_RETURN(auto info, decode_lenient<tessel::proto::CSvcMsgServerInfo>(message));
  if (info.host_name) {
    const std::string_view host = trim_unicode_space(info.host_name->view());
    if (!host.empty()) header_["server_info_host_name"] = std::string(host);
  }
  // NaN, infinite, zero and negative intervals leave the previous value in place. The class info
  // is later read with tick_interval_, so the server info has to be applied first.
  if (info.tick_interval && std::isfinite(*info.tick_interval) && *info.tick_interval > 0.0f) {
    header_["server_tick_interval"] = tessel::entity::float_display(*info.tick_interval);
    tick_interval_ = *info.tick_interval;
  }
  return ok();
}

Status FirstPassParser::handle_string_tables_frame(std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(auto frame, decode_lenient<tessel::proto::CDemoStringTables>(payload));
  for (const auto& table : frame.tables) {
    if (!table.table_name || table.table_name->view() != kAvatarOverridesTable) continue;
    for (const auto& item : table.items) {
      // Rows lacking a key or a value are skipped. Repeated keys are all kept, in frame order.
      if (!item.str || !item.data || item.str->empty() || item.data->empty()) continue;
      const auto key = item.str->bytes();
      const auto value = item.data->bytes();
      tables_.avatar_overrides.emplace_back(std::vector<uint8_t>(key.begin(), key.end()),
                                            std::vector<uint8_t>(value.begin(), value.end()));
    }
  }
  return ok();
}

// Touches no parser state, which lets prepare_frames call it from pool threads while the in-order
// pass changes tables_.
Result<FullPacketTables> read_full_packet_tables(std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(auto full, decode_lenient<tessel::proto::CDemoFullPacket>(payload));
  FullPacketTables out;
  // A full packet without a string table is valid and yields empty lists.
  if (!full.string_table) return out;
  for (const auto& table : full.string_table->tables) {
    if (!table.table_name) continue;
    const std::string_view name = table.table_name->view();
    if (name == kInstanceBaselineTable) {
      for (const auto& item : table.items) {
        const auto value = bytes_of(item.data);
        // A row without data still adds an empty baseline for its class.
        out.baselines.emplace_back(full_packet_class_id(item.str), std::vector<uint8_t>(value.begin(), value.end()));
      }
    } else if (name == kUserInfoTable) {
      for (const auto& item : table.items) {
        auto record = decode_player_info(bytes_of(item.data));
        // A player row that does not decode, or whose xuid is 0, is left out without failing the
        // packet.
        if (!record.has_value() || record->xuid == 0) continue;
        out.players.push_back(std::move(record).value());
      }
    }
  }
  return out;
}

// Entries overwrite those of earlier packets with the same class id or user id, so full packets
// must be applied in file order for the latest state to win.
void FirstPassParser::apply_full_packet_tables(FullPacketTables tables) {
  for (auto& [class_id, bytes] : tables.baselines) tables_.baselines.insert_or_assign(class_id, std::move(bytes));
  for (PlayerInfoRecord& record : tables.players) {
    const int32_t user_id = record.user_id;
    tables_.player_infos.insert_or_assign(user_id, std::move(record));
  }
}

Status FirstPassParser::handle_full_packet(std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(FullPacketTables tables, read_full_packet_tables(payload));
  apply_full_packet_tables(std::move(tables));
  return ok();
}

}  // namespace kestrix::first_pass
