// SteamID64 texts: the canonical decimal keys of alias maps, and the looser forms in which
// game events carry a player's id (decimal, "[U:1:N]", "STEAM_X:Y:Z").
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dezi_zizozude_verizure/error.h"

namespace dezi::player_aliases {

// SteamID64 of individual account 0: account ids are offsets from it.
inline constexpr uint64_t kSteamId64Base = 76561197960265728ull;

// An alias-map key: decimal digits of a non-zero u64 written exactly as it prints back.
// Errors (kind Alias): "invalid SteamID64" over the number's own failure, or
// "SteamID64 must be canonical nonzero decimal".
Result<uint64_t> parse_alias_key(std::string_view key);

// A player id from a game-event text: decimal (optionally after one "+"), then [U:1:N], then
// STEAM_0:X:Y / STEAM_1:X:Y. None when no form gives a non-zero id (for example "BOT").
std::optional<uint64_t> parse_steam_id_text(std::string_view text);

}  // namespace dezi::player_aliases
