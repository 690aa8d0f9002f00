/*
 * Builds a JSON tree from weapon cosmetic records, with nested arrays for each record's attributes
 * and stickers. Floats pass through one helper that turns non-finite values into null, and absent
 * optional values become null too, so each record has the same set of keys.
 */
#include "kestrix/module/cosmetics_json.h"

#include <cmath>

namespace kestrix::module {
namespace {

using nlohmann::json;

// JSON has no notation for NaN or infinity. The widening is exact, so 0.1f shows up as
// 0.10000000149011612.
json number(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

template <typename T>
json optional_value(const std::optional<T>& value) {
  // Integers stay integers, so a 64-bit id is not rounded by a double. Floats belong in
  // optional_number, which also handles non-finite values.
  return value ? json(*value) : json(nullptr);
}

json optional_number(const std::optional<float>& value) { return value ? number(*value) : json(nullptr); }

json sticker_json(const second_pass::Sticker& s) {
  json o = json::object();
  o["id"] = s.id;
  o["name"] = s.name;
  o["rotation"] = optional_number(s.rotation);
  o["scale"] = optional_number(s.scale);
  o["slot"] = s.slot;
  o["wear"] = number(s.wear);
  o["x"] = number(s.x);
  o["y"] = number(s.y);
  return o;
}

}  // namespace

json cosmetics_to_json(std::span<const second_pass::InventoryWeaponCosmetic> records) {
  json array = json::array();
  for (const auto& c : records) {
    json attributes = json::array();
    for (const auto& a : c.attributes) {
      // The library reads a list of pairs that each start with a string as an object. The bits
      // stay available when `raw_value` is non-finite and written as null.
      attributes.push_back({{"definition_index", a.definition_index},
                            {"raw_value", number(a.raw_value)},
                            {"raw_value_bits", a.raw_value_bits}});
    }
    json stickers = json::array();
    for (const auto& s : c.stickers) stickers.push_back(sticker_json(s));
    json o = json::object();  // an ordered map: keys come out sorted
    o["attributes"] = std::move(attributes);
    o["custom_name"] = optional_value(c.custom_name);
    o["entity_quality"] = optional_value(c.entity_quality);
    o["item_account_id"] = optional_value(c.item_account_id);
    o["item_def_index"] = c.item_def_index;
    o["item_id_high"] = optional_value(c.item_id_high);
    o["item_id_low"] = optional_value(c.item_id_low);
    o["original_owner_xuid"] = optional_value(c.original_owner_xuid);
    o["paint_kit"] = c.paint_kit;
    o["paint_seed"] = c.paint_seed;
    o["paint_wear"] = number(c.paint_wear);
    o["stattrak_counter"] = optional_value(c.stattrak_counter);
    o["stickers"] = std::move(stickers);
    array.push_back(std::move(o));
  }
  return array;
}

}  // namespace kestrix::module
