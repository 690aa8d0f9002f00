// rewrite_player_aliases: the alias tool's library operation. Checks the alias map, rewrites
// the demo into a temporary file beside the output with the AliasRewriter, checks that every
// alias target was met and the header survived, and only then moves the file into place.
#pragma once

#include <filesystem>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/player_aliases/alias_map.h"
#include "dezi_zizozude_verizure/player_aliases/alias_rewriter.h"

namespace dezi::player_aliases {

// Never modifies the input and never replaces an existing output; after any failure neither
// the output nor a temporary file exists.
Result<AliasReport> rewrite_player_aliases(const std::filesystem::path& input, const std::filesystem::path& output,
                                           const RawAliasMap& aliases);

// "{\"1\", \"2\"}": the debug form of a set of decimal SteamID64 texts.
std::string debug_id_set(const std::set<std::string>& ids);

}  // namespace dezi::player_aliases
