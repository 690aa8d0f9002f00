// Wanted prop name resolution: callers name props in a friendly vocabulary ("health",
// "team_name") or by their paths; before a parse every name loses one leading "Grenade." or
// else "Weapon." and is mapped to its prop path through the fixed friendly-name table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::first_pass {

inline constexpr size_t kFriendlyNameCount = 306;

// The prop path of a friendly name (exact, case-sensitive), or nothing.
std::optional<std::string_view> lookup_friendly_name(std::string_view name);
// One output per input, in order: the prefix dropped, then the table's path or the name
// itself. Never fails (the error slot is part of the driver's calling convention).
Result<std::vector<std::string>> resolve_wanted_prop_names(const std::vector<std::string>& names);

}  // namespace kestrix::first_pass
