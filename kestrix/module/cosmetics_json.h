// Weapon cosmetics as JSON: one object per record, keys in ascending byte order, 32-bit
// floats widened to 64 bits (non-finite: null), the full 64-bit owner xuid.
#pragma once

#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::module {

// The JSON array of the records.
nlohmann::json cosmetics_to_json(std::span<const second_pass::InventoryWeaponCosmetic> records);

}  // namespace kestrix::module
