// Alias maps of the player-alias rewrite: reading the JSON file (SteamID64 text to nickname)
// and checking it into the validated map the rewriter works from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "dezi_zizozude_verizure/error.h"

namespace dezi::player_aliases {

inline constexpr size_t kMaxAliases = 64;
inline constexpr size_t kMaxNicknameUtf16Units = 32;
inline constexpr size_t kMaxNicknameUtf8Bytes = 127;

// Keys as written in the file, in ascending text order.
using RawAliasMap = std::map<std::string, std::string>;
// SteamID64 -> nickname.
using AliasMap = std::map<uint64_t, std::string>;

// Blank (after trimming Unicode white space) or holding a control character (U+0000-U+001F,
// U+007F-U+009F): "nickname must be nonblank and contain no control characters"; more than
// 32 UTF-16 units or 127 UTF-8 bytes: "nickname exceeds 32 UTF-16 units or 127 UTF-8 bytes".
Status validate_alias(std::string_view nickname);

// 1 to 64 entries ("expected 1 to 64 player aliases"), every key canonical (parse_alias_key)
// and every nickname valid, checked in key order; the first failure is returned.
Result<AliasMap> validate_alias_map(const RawAliasMap& raw);

// One JSON object of string values; a key given twice keeps its later value. Other shapes
// fail with the JSON reader's "invalid type" message and position.
Result<RawAliasMap> parse_alias_map_json(std::string_view text);

// Reads the file (an I/O failure or text that is not UTF-8 is returned as it is) and parses it.
Result<RawAliasMap> load_alias_map(const std::filesystem::path& path);

}  // namespace dezi::player_aliases
