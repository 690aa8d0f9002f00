/*
 * Turns the entry stream of one create or update into a recorded table and applies the rule for
 * that table's name as entries arrive. An entry is read, given a key from earlier rows if it has
 * none, passed to apply_rule and then stored. The stored tables are thus both a result and the
 * memory that later key-less entries depend on, so messages must be parsed in stream order into
 * one StringTableState.
 */
#include "kestrix/parser/first_pass/stringtables.h"
#include "kestrix/parser/first_pass/message_decode.h"

#include <charconv>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/string_table/entry_reader.h"
#include "tessel/string_table/string_table.h"
#include "tessel/text/utf8.h"

namespace kestrix::first_pass {

using tessel::string_table::EntryReadStatus;

bool is_kept_table(std::string_view name) {
  return name == kInstanceBaselineTable || name == kUserInfoTable || name == kAvatarOverridesTable;
}

std::optional<uint32_t> parse_baseline_class_id(std::string_view key) {
  // Drops a single "+", so "++1" still fails the digit test below.
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty() || key.front() < '0' || key.front() > '9') return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  // Both tests are needed: "42a" parses as 42 but stops before the end, and "4294967296" is all
  // digits but out of range for 32 bits.
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return value;
}

Result<PlayerInfoRecord> decode_player_info(std::span<const uint8_t> bytes) {
  // A name cut inside a character (or otherwise not UTF-8) keeps its record: U+FFFD stands in.
  VANTORA_ASSIGN_OR_RETURN(const tessel::proto::CMsgPlayerInfo message,
                           decode_lenient<tessel::proto::CMsgPlayerInfo>(bytes));
  PlayerInfoRecord record;
  if (message.name) record.name = tessel::text::utf8_lossy(message.name->view());
  record.xuid = message.xuid.value_or(0);
  record.user_id = message.userid.value_or(0);
  record.is_hltv = message.ishltv.value_or(false);
  return record;
}

namespace {

// The key that an earlier entry of this message, or of an earlier create or update of the
// same table, gave entry `index`, if any.
const std::string* earlier_key(const FirstPassStringTable& current, const std::vector<FirstPassStringTable>& tables,
                               int32_t index) {
  auto find_in = [index](const FirstPassStringTable& table) -> const std::string* {
    // Searches backwards so the latest key for the index wins; rows with an empty key are passed
    // over in favour of older ones.
    for (auto entry = table.entries.rbegin(); entry != table.entries.rend(); ++entry)
      if (entry->index == index && !entry->key.empty()) return &entry->key;
    return nullptr;
  };
  // The current message is newer than the stored tables, so it is searched first, then those from
  // newest to oldest. Tables are matched by name, not by id.
  if (const std::string* key = find_in(current)) return key;
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
    if (table->name != current.name) continue;
    if (const std::string* key = find_in(*table)) return key;
  }
  return nullptr;
}

void apply_rule(StringTableState& state, const std::string& name, const FirstPassTableEntry& entry) {
  if (name == kUserInfoTable) {
    if (entry.value.empty()) return;
    auto record = decode_player_info(entry.value);
    // A record that does not decode or has no xuid is ignored without failing the message; an
    // earlier record for that user id stays.
    if (!record.has_value() || record->xuid == 0) return;
    // Copied out first because the order of evaluating call arguments is not fixed, and the record
    // is moved in the same call.
    const int32_t user_id = record->user_id;
    state.player_infos.insert_or_assign(user_id, std::move(record).value());
  } else if (name == kInstanceBaselineTable) {
    // An empty value is stored too and replaces an earlier baseline of the class.
    if (auto class_id = parse_baseline_class_id(entry.key)) state.baselines.insert_or_assign(*class_id, entry.value);
  } else if (name == kAvatarOverridesTable) {
    // Overrides are appended, so a repeated key gives a further pair instead of replacing the
    // first.
    if (!entry.key.empty() && !entry.value.empty())
      state.avatar_overrides.emplace_back(std::vector<uint8_t>(entry.key.begin(), entry.key.end()), entry.value);
  }
}

}  // namespace

Status parse_first_pass_string_table(StringTableState& state, std::span<const uint8_t> data, int32_t count,
                                     const std::string& name,
                                     const tessel::string_table::StringTableSettings& settings) {
  FirstPassStringTable table;
  table.name = name;
  table.user_data_size = settings.user_data_size;
  table.flags = settings.flags;
  table.user_data_fixed_size = settings.user_data_fixed_size;
  table.using_varint_bitcounts = settings.using_varint_bitcounts;

  // The key history starts empty for each message; only earlier_key reaches back to previous ones.
  tessel::string_table::EntryKeyHistory history;
  tessel::string_table::EntryReader reader(data, settings, history, /*strict=*/false);
  tessel::string_table::StringTableEntry entry;
  // Every entry takes at least three bits; entries past the end read as zero bits and carry
  // neither key nor value, so the count is bounded by the data.
  const uint64_t bound = static_cast<uint64_t>(data.size()) * 8 / 3 + 1;
  // A negative count reads nothing. Two bytes of data allow at most 16 / 3 + 1 = 6 entries, and
  // empty data allows one, whatever count the message announces.
  const uint64_t entries = count <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(count), bound);
  for (uint64_t n = 0; n < entries; ++n) {
    switch (reader.next(entry)) {
      case EntryReadStatus::Ok:
      // An overflow does not end the parse; the entry is handled like any other.
      case EntryReadStatus::Overflowed: break;
      case EntryReadStatus::ValuePastEnd: return DemoParserError::failed_byte_read(reader.bytes_left(), reader.requested());
      case EntryReadStatus::Decompress: return DemoParserError(ErrorKind::MalformedMessage);
    }
    if (!entry.has_key && !entry.has_value) continue;
    FirstPassTableEntry kept;
    kept.index = entry.index;
    if (entry.has_key) {
      // A key that is present but empty is kept as it is; the lookup runs only when the entry has
      // none.
      kept.key = std::move(entry.key);
    } else if (const std::string* key = earlier_key(table, state.string_tables, entry.index)) {
      kept.key = *key;
    }
    kept.value = std::move(entry.value);
    // Must come before the push_back, which moves the entry away.
    apply_rule(state, name, kept);
    table.entries.push_back(std::move(kept));
  }
  state.string_tables.push_back(std::move(table));
  return ok();
}

}  // namespace kestrix::first_pass
