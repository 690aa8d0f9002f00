// Prop categories: the one-byte category of a prop and the fixed map from key names (full
// paths of non-weapon classes, weapon props without their class, bare custom and button
// names) to their category.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrix::first_pass {

enum class PropCategory : uint8_t {
  Team,
  Rules,
  Custom,
  Controller,
  Pawn,
  Other,
  Button,
  Name,
  Steamid,
  Tick,
  GameTime,
};

inline constexpr size_t kPropCategoryCount = 612;  // keys of the map

// Exact, case-sensitive lookup.
std::optional<PropCategory> lookup_prop_category(std::string_view key);

}  // namespace kestrix::first_pass
