/*
 * Converts columns whose rows are shared lists of records, along two paths. Stickers and input
 * history are built directly, one dictionary per record; weapon cosmetics and sub-tick moves are
 * written as one JSON array covering all rows and parsed in a single call. Both paths read a row
 * through the same helper, so a null list counts as an empty one and the row keeps its place.
 */
#include "kestrix/module/record_columns.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/module/conversions.h"
#include "kestrix/module/cosmetics_json.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/list_builders.h"

namespace kestrix::module {
namespace {

using nlohmann::json;
using second_pass::SharedList;

// The span only views the list's storage, so the shared list must outlive it.
template <typename T>
std::span<const T> records_of(const SharedList<T>& list) {
  if (!list) return {};
  return *list;
}

// Per row one list of the row's records, each made by `make`.
template <typename T, typename Make>
PyObject* record_dict_rows(std::span<const SharedList<T>> rows, Make make) {
  return list_of(rows, [&](const SharedList<T>& row) { return list_of(records_of(row), make); });
}

PyObject* input_history_dict(const second_pass::InputHistory& entry) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  const auto& angles = entry.view_angles;
  // The calls run in key order, and && stops at the first that fails, whereupon the holder
  // releases the partly filled dictionary.
  const bool ok = set_item_optional_float(dict.get(), "x", angles ? std::optional((*angles)[0]) : std::nullopt) &&
                  set_item_optional_float(dict.get(), "y", angles ? std::optional((*angles)[1]) : std::nullopt) &&
                  set_item_optional_float(dict.get(), "z", angles ? std::optional((*angles)[2]) : std::nullopt) &&
                  set_item_optional_int(dict.get(), "render_tick_count", entry.render_tick_count) &&
                  set_item_optional_float(dict.get(), "render_tick_fraction", entry.render_tick_fraction) &&
                  set_item_optional_int(dict.get(), "player_tick_count", entry.player_tick_count) &&
                  set_item_optional_float(dict.get(), "player_tick_fraction", entry.player_tick_fraction);
  return ok ? dict.release() : nullptr;
}

// JSON has no form for NaN or infinity, so these become null and arrive as None. Widening keeps
// the float's exact value: 0.1f arrives as 0.10000000149011612.
json finite_or_null(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

json subtick_moves_json(std::span<const second_pass::UserCmdSubtickMove> moves) {
  json array = json::array();
  for (const auto& m : moves) {
    json o = json::object();  // an ordered map: keys come out sorted
    o["analog_forward"] = finite_or_null(m.analog_forward);
    o["analog_left"] = finite_or_null(m.analog_left);
    o["button"] = m.button;
    o["pitch_delta"] = finite_or_null(m.pitch_delta);
    o["pressed"] = m.pressed;
    o["when"] = finite_or_null(m.when);
    o["yaw_delta"] = finite_or_null(m.yaw_delta);
    array.push_back(std::move(o));
  }
  return array;
}

// A record column through one JSON text and one json.loads: each distinct shared list is
// written once, the rows repeat its text.
template <typename T, typename ToJson>
PyObject* json_rows(std::span<const SharedList<T>> rows, ToJson to_json) {
  // For rows A, B, A that share list A, the text is "[" A "," B "," A "]", with A serialized once
  // and its text appended twice.
  std::string text = "[";
  try {
    // Keyed by the list's address, which is unique because the rows keep their lists alive
    // throughout the loop. Null rows share one entry.
    std::unordered_map<const void*, std::string> written;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i != 0) text += ',';
      auto [slot, fresh] = written.try_emplace(rows[i].get());
      // Invalid UTF-8 is written as the replacement character instead of throwing, so one bad text
      // doesn't fail the whole column.
      if (fresh) slot->second = to_json(records_of(rows[i])).dump(-1, ' ', false, json::error_handler_t::replace);
      text += slot->second;
    }
  } catch (const json::exception& error) {
    return raise_demo_parser_exception(error.what());
  }
  text += ']';
  PyRef json_module(PyImport_ImportModule("json"));
  if (!json_module) return nullptr;
  // Parsing creates each row anew: rows that shared a native list come back as equal but separate
  // Python lists.
  return json_loads(json_module.get(), std::move(text));
}

}  // namespace

PyObject* sticker_column(std::span<const SharedList<second_pass::Sticker>> rows) {
  return record_dict_rows(rows, sticker_dict);
}

PyObject* weapon_cosmetics_column(std::span<const SharedList<second_pass::InventoryWeaponCosmetic>> rows) {
  return json_rows(rows, cosmetics_to_json);
}

PyObject* input_history_column(std::span<const SharedList<second_pass::InputHistory>> rows) {
  return record_dict_rows(rows, input_history_dict);
}

PyObject* subtick_moves_column(std::span<const SharedList<second_pass::UserCmdSubtickMove>> rows) {
  return json_rows(rows, subtick_moves_json);
}

}  // namespace kestrix::module
