/*
 * Turns the parsed tick columns into a Python dict of lists, one list per prop that has a column.
 * tick_columns_to_dict looks up each prop's column, column_list picks a converter by the column's
 * kind, and the finished lists are put into a dict with a set key order. Repeated numbers and
 * strings share Python objects, and two record kinds go through JSON text instead. A null result
 * means a Python error is set, and callers pass it on. The code creates Python objects throughout,
 * so the interpreter lock must be held.
 */
#include "kestrix/module/tick_columns.h"

#include <array>
#include <bit>
#include <cmath>
#include <type_traits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kestrix/module/conversions.h"
#include "kestrix/module/cosmetics_json.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/list_builders.h"
#include "kestrix/parser/internal_error.h"

namespace kestrix::module {
namespace {

using second_pass::ColumnKind;
using second_pass::ColumnValues;
using second_pass::SharedList;
using second_pass::Vec3;
using nlohmann::json;

// The converters return new references, so even shared objects such as None, True and False need
// their count raised here.
PyObject* none() { return Py_NewRef(Py_None); }
PyObject* boolean(bool value) { return Py_NewRef(value ? Py_True : Py_False); }
PyObject* u32_object(uint32_t value) { return PyLong_FromUnsignedLong(value); }
PyObject* u64_object(uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
PyObject* i32_object(int32_t value) { return PyLong_FromLong(value); }
PyObject* string_object(const std::string& value) { return text_object(value); }
PyObject* vec3_object(const Vec3& value) { return float_list(value); }

// Present rows through `make`, missing rows None.
template <typename T, typename Make>
PyObject* optional_rows(const std::vector<std::optional<T>>& rows, Make make) {
  return list_of(rows, [&](const std::optional<T>& row) { return row ? make(*row) : none(); });
}

// The interpreter numbers of recently seen values, so that rows repeating a value (a tick
// over its players, a player's steamid, a position held still) share one object instead of
// allocating another. Direct-mapped by the value's bits.
template <typename T>
class RecentNumbers {
 public:
  RecentNumbers() = default;
  RecentNumbers(const RecentNumbers&) = delete;
  RecentNumbers& operator=(const RecentNumbers&) = delete;
  // Each filled slot owns one reference. The lists made from the cache hold their own, so their
  // numbers outlive it.
  ~RecentNumbers() {
    for (Slot& slot : slots_) Py_XDECREF(slot.object);
  }

  // Returns a new reference on a hit and on a miss, so the caller can't tell whether the number
  // was shared. If make fails, the slot keeps what it had.
  template <typename Make>
  PyObject* get(T value, Make make) {
    const uint64_t bits = bits_of(value);
    // The multiplication spreads the bits and the shift keeps the top 6, giving a slot from 0 to
    // 63: value 1 goes to slot 39 and value 2 to slot 15.
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
    // Different values can land in one slot, so the full bits are compared. The null test is
    // needed too, because an empty slot has bits 0 and would otherwise match the value 0.
    if (slot.object != nullptr && slot.bits == bits) return Py_NewRef(slot.object);
    PyObject* object = make(value);
    if (object == nullptr) return nullptr;
    // One reference goes to the slot and the other to the caller. The macro stores the new object
    // before it releases the old one.
    Py_XSETREF(slot.object, Py_NewRef(object));
    slot.bits = bits;
    return object;
  }

 private:
  static constexpr int kSlotBits = 6;
  struct Slot {
    uint64_t bits = 0;
    PyObject* object = nullptr;
  };
  // Comparing bits also lets a NaN find its own slot again, which a comparison of floats would
  // never do.
  static uint64_t bits_of(T value) {
    if constexpr (std::is_same_v<T, float>) {
      return std::bit_cast<uint32_t>(value);  // by bits: 0.0 and -0.0 stay apart
    } else {
      return static_cast<uint64_t>(value);
    }
  }
  std::array<Slot, size_t{1} << kSlotBits> slots_{};
};

template <typename T, typename Make>
PyObject* number_rows(const std::vector<std::optional<T>>& rows, Make make) {
  // The cache lives for one column, so numbers are not shared between columns.
  RecentNumbers<T> recent;
  return optional_rows(rows, [&](T value) { return recent.get(value, make); });
}

PyObject* bool_rows(const std::vector<uint8_t>& rows) {
  // A row has three states, so the missing mark is checked before the value is read as true or
  // false.
  return list_of(rows, [](uint8_t row) { return row == second_pass::kBoolMissing ? none() : boolean(row != 0); });
}

// Each distinct text becomes one interpreter str, shared by the rows that hold it.
PyObject* shared_string_rows(const second_pass::StringDictionary& dictionary) {
  // The position in this vector is the string's id, so the texts must be added in dictionary
  // order. If one fails, the ones already made are released with the vector.
  std::vector<PyRef> texts;
  texts.reserve(dictionary.value_count());
  for (const auto& text : dictionary.values()) {
    texts.emplace_back(text_object(*text));
    if (!texts.back()) return nullptr;
  }
  return list_of(dictionary.rows(), [&](uint32_t id) -> PyObject* {
    if (id == second_pass::kMissingStringId) return none();
    // An id beyond the dictionary raises a Python exception instead of reading past the end of the
    // vector.
    if (id >= texts.size()) return raise_demo_parser_exception("string dictionary id out of range");
    return Py_NewRef(texts[id].get());
  });
}

template <typename T, typename Make>
PyObject* list_rows(const std::vector<std::vector<T>>& rows, Make make) {
  // Rows here have no missing state: an empty row becomes an empty list, not None.
  return list_of(rows, [&](const std::vector<T>& row) { return list_of(row, make); });
}

PyObject* bytes_object(const std::vector<uint8_t>& bytes) {
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size()));
}

// A missing list reads as an empty one. The empty vector is static because a reference to it is
// returned.
template <typename T>
const std::vector<T>& records_of(const SharedList<T>& list) {
  static const std::vector<T> kNone;
  return list ? *list : kNone;
}

PyObject* input_history_dict(const second_pass::InputHistory& entry) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  const auto& angles = entry.view_angles;
  // Without view angles x, y and z are still set, each from a missing value. The chain stops at
  // the first item that fails, and the dict is then released by its PyRef.
  const bool ok = set_item_optional_float(dict.get(), "x", angles ? std::optional((*angles)[0]) : std::nullopt) &&
                  set_item_optional_float(dict.get(), "y", angles ? std::optional((*angles)[1]) : std::nullopt) &&
                  set_item_optional_float(dict.get(), "z", angles ? std::optional((*angles)[2]) : std::nullopt) &&
                  set_item_optional_int(dict.get(), "render_tick_count", entry.render_tick_count) &&
                  set_item_optional_float(dict.get(), "render_tick_fraction", entry.render_tick_fraction) &&
                  set_item_optional_int(dict.get(), "player_tick_count", entry.player_tick_count) &&
                  set_item_optional_float(dict.get(), "player_tick_fraction", entry.player_tick_fraction);
  return ok ? dict.release() : nullptr;
}

// JSON has no NaN or infinity, so these become null, which Python loads as None. Widening to
// double keeps the float's exact value: 0.1f arrives as 0.10000000149011612.
json finite_or_null(float value) { return std::isfinite(value) ? json(static_cast<double>(value)) : json(nullptr); }

json subtick_moves_json(const std::vector<second_pass::UserCmdSubtickMove>& moves) {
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
PyObject* json_rows(const std::vector<SharedList<T>>& rows, ToJson to_json) {
  std::string text = "[";
  try {
    // Keyed by the list's address, which stays valid because the rows hold the lists. Missing rows
    // share the null key. For rows A, A, null, B the converter runs three times, not four.
    std::unordered_map<const void*, std::string> written;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i != 0) text += ',';
      auto [slot, fresh] = written.try_emplace(rows[i].get());
      if (fresh) slot->second = to_json(records_of(rows[i])).dump(-1, ' ', false, json::error_handler_t::replace);
      // Only the text is reused: json.loads still builds separate Python objects for each row, so
      // changing one row in Python leaves the others alone.
      text += slot->second;
    }
  } catch (const json::exception& error) {
    // The JSON library reports failure with a C++ exception, which is turned into a Python one
    // here.
    return raise_demo_parser_exception(error.what());
  }
  text += ']';
  PyRef json_module(PyImport_ImportModule("json"));
  if (!json_module) return nullptr;
  return json_loads(json_module.get(), std::move(text));
}

// The list of one column; XYVec columns are never asked for.
PyObject* column_list(const ColumnValues& column) {
  switch (column.kind()) {
    case ColumnKind::U32: return number_rows(column.get<ColumnKind::U32>(), u32_object);
    case ColumnKind::Bool: return bool_rows(column.get<ColumnKind::Bool>());
    case ColumnKind::U64: return number_rows(column.get<ColumnKind::U64>(), u64_object);
    case ColumnKind::F32: return number_rows(column.get<ColumnKind::F32>(), float_object);
    case ColumnKind::I32: return number_rows(column.get<ColumnKind::I32>(), i32_object);
    case ColumnKind::String: return optional_rows(column.get<ColumnKind::String>(), string_object);
    case ColumnKind::SharedString: return shared_string_rows(column.get<ColumnKind::SharedString>());
    case ColumnKind::StringVec: return list_rows(column.get<ColumnKind::StringVec>(), string_object);
    case ColumnKind::U64Vec: return list_rows(column.get<ColumnKind::U64Vec>(), u64_object);
    case ColumnKind::U32Vec: return list_rows(column.get<ColumnKind::U32Vec>(), u32_object);
    case ColumnKind::U8Vec: return optional_rows(column.get<ColumnKind::U8Vec>(), bytes_object);
    case ColumnKind::BoolVec:
      return optional_rows(column.get<ColumnKind::BoolVec>(),
                           [](const std::vector<uint8_t>& row) { return list_of(row, [](uint8_t b) { return boolean(b != 0); }); });
    case ColumnKind::VecXYZList:
      return optional_rows(column.get<ColumnKind::VecXYZList>(),
                           [](const std::vector<Vec3>& row) { return list_of(row, vec3_object); });
    case ColumnKind::XYVec: break;
    case ColumnKind::XYZVec: return optional_rows(column.get<ColumnKind::XYZVec>(), vec3_object);
    case ColumnKind::Stickers:
      // A row without a sticker list becomes an empty list, since records_of stands in for the
      // null pointer.
      return list_of(column.get<ColumnKind::Stickers>(),
                     [](const SharedList<second_pass::Sticker>& row) { return list_of(records_of(row), sticker_dict); });
    case ColumnKind::InventoryWeaponCosmetics:
      return json_rows(column.get<ColumnKind::InventoryWeaponCosmetics>(),
                       [](const std::vector<second_pass::InventoryWeaponCosmetic>& records) {
                         return cosmetics_to_json(records);
                       });
    case ColumnKind::InputHistory:
      return list_of(column.get<ColumnKind::InputHistory>(), [](const SharedList<second_pass::InputHistory>& row) {
        return list_of(records_of(row), input_history_dict);
      });
    case ColumnKind::UserCmdSubtickMoves:
      return json_rows(column.get<ColumnKind::UserCmdSubtickMoves>(), subtick_moves_json);
  }
  // Reached by the two-component kind, which has no converter. This is a C++ exception and not a
  // pending Python error, so tick_columns_to_dict skips such columns before calling.
  throw InternalError("no conversion for a two-component vector column");
}

// Decides which group a column joins in tick_columns_to_dict, and with that its place in the key
// order. String columns count as scalars; lists, vectors and records do not.
bool is_scalar_column(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::U32:
    case ColumnKind::Bool:
    case ColumnKind::U64:
    case ColumnKind::F32:
    case ColumnKind::I32:
    case ColumnKind::String:
    case ColumnKind::SharedString:
      return true;
    default:
      return false;
  }
}

}  // namespace

PyObject* tick_columns_to_dict(std::span<const first_pass::PropInfo> infos, const second_pass::PropColumns& columns) {
  std::vector<NamedColumn> scalars;
  std::vector<NamedColumn> compounds;
  for (const first_pass::PropInfo& info : infos) {
    auto found = columns.find(info.prop_id);
    // A prop without a column gets no key at all, rather than a list of None.
    if (found == columns.end() || !found->second.has_column()) continue;
    const ColumnValues& column = *found->second.column();
    if (column.kind() == ColumnKind::XYVec) continue;
    PyRef list(column_list(column));
    // Returning here releases the lists already built, because both vectors own theirs.
    if (!list) return nullptr;
    (is_scalar_column(column.kind()) ? scalars : compounds).emplace_back(info.prop_friendly_name, std::move(list));
  }
  std::vector<std::string> names;
  names.reserve(scalars.size() + compounds.size());
  // Compound columns come first and in reverse, then scalars in their own order. For health,
  // position, name, stickers the key order is stickers, position, health, name. The names are
  // copied now because the columns are moved away below.
  for (auto it = compounds.rbegin(); it != compounds.rend(); ++it) names.push_back(it->first);
  for (const NamedColumn& column : scalars) names.push_back(column.first);
  // These views point into names, which must stay unchanged until build_ordered_dict returns.
  const std::vector<std::string_view> key_order(names.begin(), names.end());
  std::vector<NamedColumn> pairs = std::move(scalars);
  for (NamedColumn& column : compounds) pairs.push_back(std::move(column));
  return build_ordered_dict(std::move(pairs), key_order);
}

}  // namespace kestrix::module
