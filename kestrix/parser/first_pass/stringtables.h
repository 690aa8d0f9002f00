// The string tables the first pass keeps: "instancebaseline" (raw class baselines),
// "userinfo" (player records) and "ServerAvatarOverrides", read from create and update
// messages with the shared entry reader; the module's rules for each table sit on top.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/string_table/string_table.h"

namespace kestrix::first_pass {

struct FirstPassTableEntry {
  std::string key;              // empty for an entry that gave no key and had no earlier row
  std::vector<uint8_t> value;   // empty when the entry carried none
  int32_t index = 0;
  friend bool operator==(const FirstPassTableEntry&, const FirstPassTableEntry&) = default;
};

// One create or update of a kept table.
struct FirstPassStringTable {
  std::string name;
  std::vector<FirstPassTableEntry> entries;  // entries with a key or a value, in stream order
  int32_t user_data_size = 0;
  int32_t flags = 0;
  bool user_data_fixed_size = false;
  bool using_varint_bitcounts = false;
};

struct PlayerInfoRecord {
  std::string name;
  uint64_t xuid = 0;
  int32_t user_id = 0;
  bool is_hltv = false;
  friend bool operator==(const PlayerInfoRecord&, const PlayerInfoRecord&) = default;
};

using BaselineMap = std::unordered_map<uint32_t, std::vector<uint8_t>>;
using PlayerInfoMap = std::map<int32_t, PlayerInfoRecord>;
using AvatarOverrides = std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>;

inline constexpr std::string_view kInstanceBaselineTable = "instancebaseline";
inline constexpr std::string_view kUserInfoTable = "userinfo";
inline constexpr std::string_view kAvatarOverridesTable = "ServerAvatarOverrides";
// Whether the first pass keeps a table of this name.
bool is_kept_table(std::string_view name);

// What the tables' rules fill.
struct StringTableState {
  std::vector<FirstPassStringTable> string_tables;
  BaselineMap baselines;
  PlayerInfoMap player_infos;
  AvatarOverrides avatar_overrides;
};

// Reads `count` entries of `data` (already decompressed) for the table `name`, applies the
// table's rule to each entry and appends one FirstPassStringTable. An entry without a key
// takes the key of the latest earlier entry of the same table and index. Errors:
// FailedByteRead (a value longer than the bytes left), MalformedMessage (a compressed value
// that does not decompress); nothing is appended then, rules already applied stay.
Status parse_first_pass_string_table(StringTableState& state, std::span<const uint8_t> data, int32_t count,
                                     const std::string& name,
                                     const tessel::string_table::StringTableSettings& settings);

// A class id from an "instancebaseline" key: an optional "+", then digits, at most 2^32 - 1.
std::optional<uint32_t> parse_baseline_class_id(std::string_view key);

// Decodes a CMsgPlayerInfo; a name that is not UTF-8 gets U+FFFD in place of the invalid
// bytes. MalformedMessage when the bytes are no such message.
Result<PlayerInfoRecord> decode_player_info(std::span<const uint8_t> bytes);

}  // namespace kestrix::first_pass
