/*
 * Turns typed prop columns into interpreter lists and gathers them in one dictionary. The props
 * are walked in order; each one's column is found by prop id, its group decides whether it gets a
 * key and in which block, and a row helper suited to its kind builds the list. Record kinds are
 * passed on to the record column functions. A null list means that the interpreter's error is set;
 * it ends the walk, and the lists built so far are released.
 */
#include "kestrix/module/prop_column_lists.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/module/conversions.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/list_builders.h"
#include "kestrix/module/record_columns.h"

namespace kestrix::module {
namespace {

using second_pass::ColumnKind;
using second_pass::ColumnValues;
using second_pass::Vec3;

// Returns a new reference, like the converters it stands in for, so present and missing rows hand
// over ownership in the same way.
PyObject* none() { return Py_NewRef(Py_None); }
PyObject* boolean(bool value) { return Py_NewRef(value ? Py_True : Py_False); }

// Present rows through `make`, missing rows None.
template <typename T, typename Make>
PyObject* optional_rows(const std::vector<std::optional<T>>& rows, Make make) {
  return list_of(rows, [&](const std::optional<T>& row) { return row ? make(*row) : none(); });
}

template <typename T, typename Make>
PyObject* number_rows(const std::vector<std::optional<T>>& rows, Make make) {
  // One cache serves the whole column, so rows that repeat a number can share its object.
  RecentNumbers<T> recent;
  return optional_rows(rows, [&](T value) { return recent.get(value, make); });
}

PyObject* bool_rows(const std::vector<uint8_t>& rows) {
  // A byte has three meanings here, so the missing marker must be tested before the byte is read
  // as true or false.
  return list_of(rows, [](uint8_t row) { return row == second_pass::kBoolMissing ? none() : boolean(row != 0); });
}

// Each distinct text becomes one interpreter str, shared by the rows that hold it.
PyObject* shared_string_rows(const second_pass::StringDictionary& dictionary) {
  // Holds one reference per text until the list is finished, while each row takes its own. With
  // texts "a" and "b", the row ids 1, 0, 1 give "b", "a", "b", the first and last being the same
  // object.
  std::vector<PyRef> texts;
  texts.reserve(dictionary.value_count());
  for (const auto& text : dictionary.values()) {
    texts.emplace_back(text_object(*text));
    if (!texts.back()) return nullptr;
  }
  return list_of(dictionary.rows(), [&](uint32_t id) -> PyObject* {
    // Tested before the range check, so that a missing row is not reported as a bad id.
    if (id == second_pass::kMissingStringId) return none();
    if (id >= texts.size()) return raise_demo_parser_exception("string dictionary id out of range");
    return Py_NewRef(texts[id].get());
  });
}

// These rows have no missing state of their own: an empty vector becomes an empty list, never
// None.
template <typename T, typename Make>
PyObject* list_rows(const std::vector<std::vector<T>>& rows, Make make) {
  return list_of(rows, [&](const std::vector<T>& row) { return list_of(row, make); });
}

// Copies the bytes. An empty vector may give a null pointer, which the call accepts with length 0
// and answers with an empty bytes object.
PyObject* bytes_object(const std::vector<uint8_t>& bytes) {
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size()));
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// kind. A kind that reaches the end is treated as Skipped and gets no key.
ColumnGroup column_group(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::U32:
    case ColumnKind::Bool:
    case ColumnKind::U64:
    case ColumnKind::F32:
    case ColumnKind::I32:
    case ColumnKind::String:
    case ColumnKind::SharedString: return ColumnGroup::Scalar;
    case ColumnKind::StringVec:
    case ColumnKind::U64Vec:
    case ColumnKind::U32Vec:
    case ColumnKind::U8Vec:
    case ColumnKind::BoolVec:
    case ColumnKind::VecXYZList:
    case ColumnKind::XYZVec: return ColumnGroup::Compound;
    case ColumnKind::Stickers:
    case ColumnKind::InventoryWeaponCosmetics:
    case ColumnKind::InputHistory:
    case ColumnKind::UserCmdSubtickMoves: return ColumnGroup::Record;
    case ColumnKind::XYVec: return ColumnGroup::Skipped;
  }
  return ColumnGroup::Skipped;
}

PyObject* column_list(const ColumnValues& column) {
  switch (column.kind()) {
    case ColumnKind::U32: return number_rows(column.get<ColumnKind::U32>(), u32_object);
    case ColumnKind::Bool: return bool_rows(column.get<ColumnKind::Bool>());
    case ColumnKind::U64: return number_rows(column.get<ColumnKind::U64>(), u64_object);
    case ColumnKind::F32: return number_rows(column.get<ColumnKind::F32>(), float_object);
    case ColumnKind::I32: return number_rows(column.get<ColumnKind::I32>(), i32_object);
    case ColumnKind::String: {
      // Declared outside the lambda so that the cache lasts for the whole column rather than a
      // single row.
      RecentTexts<> texts;
      return optional_rows(column.get<ColumnKind::String>(), [&](const std::string& s) { return texts.get(s); });
    }
    case ColumnKind::SharedString: return shared_string_rows(column.get<ColumnKind::SharedString>());
    case ColumnKind::StringVec: {
      // Inventories repeat their weapon names from row to row.
      RecentTexts<> texts;
      return list_rows(column.get<ColumnKind::StringVec>(), [&](const std::string& s) { return texts.get(s); });
    }
    case ColumnKind::U64Vec: return list_rows(column.get<ColumnKind::U64Vec>(), u64_object);
    case ColumnKind::U32Vec: return list_rows(column.get<ColumnKind::U32Vec>(), u32_object);
    // A present row becomes one bytes object, not a list: the values 1 and 2 give b"\x01\x02".
    case ColumnKind::U8Vec: return optional_rows(column.get<ColumnKind::U8Vec>(), bytes_object);
    case ColumnKind::BoolVec:
      return optional_rows(column.get<ColumnKind::BoolVec>(),
                           [](const std::vector<uint8_t>& row) { return list_of(row, [](uint8_t b) { return boolean(b != 0); }); });
    case ColumnKind::VecXYZList: {
      // The cells of a fire keep their positions from row to row: their coordinates are shared.
      RecentNumbers<float, 12> recent;
      // Builds the innermost of three levels: a row with two positions comes out as [[x, y, z],
      // [x, y, z]].
      const auto vec3 = [&](const Vec3& v) { return list_of(v, [&](float f) { return recent.get(f, float_object); }); };
      return optional_rows(column.get<ColumnKind::VecXYZList>(),
                           [&](const std::vector<Vec3>& row) { return list_of(row, vec3); });
    }
    case ColumnKind::XYVec: break;
    case ColumnKind::XYZVec: {
      RecentNumbers<float, 8> recent;
      return optional_rows(column.get<ColumnKind::XYZVec>(), [&](const Vec3& v) {
        return list_of(v, [&](float f) { return recent.get(f, float_object); });
      });
    }
    case ColumnKind::Stickers: return sticker_column(column.get<ColumnKind::Stickers>());
    case ColumnKind::InventoryWeaponCosmetics:
      return weapon_cosmetics_column(column.get<ColumnKind::InventoryWeaponCosmetics>());
    case ColumnKind::InputHistory: return input_history_column(column.get<ColumnKind::InputHistory>());
    case ColumnKind::UserCmdSubtickMoves: return subtick_moves_column(column.get<ColumnKind::UserCmdSubtickMoves>());
  }
  // Reached by the two-float vector kind. prop_columns_dict filters that kind out through its
  // group before calling; other callers have to do the same.
  PyErr_SetString(PyExc_SystemError, "column kind without a list form");
  return nullptr;
}

PyObject* prop_columns_dict(std::span<const first_pass::PropInfo> props, const second_pass::PropColumns& columns,
                            ColumnDictForm form) {
  // Record columns that the form admits go into the compound block, in prop order with the others.
  std::vector<NamedColumn> scalar;
  std::vector<NamedColumn> compound;
  for (const first_pass::PropInfo& prop : props) {
    const auto found = columns.find(prop.prop_id);
    if (found == columns.end() || !found->second.has_column()) continue;
    const ColumnValues& column = *found->second.column();
    const ColumnGroup group = column_group(column.kind());
    // Must come before the conversion, as column_list raises an error for a Skipped kind.
    if (group == ColumnGroup::Skipped || (group == ColumnGroup::Record && !form.records)) continue;
    PyRef list(column_list(column));
    if (!list) return nullptr;
    (group == ColumnGroup::Scalar ? scalar : compound).emplace_back(prop.prop_friendly_name, std::move(list));
  }
  // Builds the key order, compound block first. For props A (scalar), B and C (compound) and D
  // (scalar), Reversed gives C, B, A, D and InOrder gives B, C, A, D.
  std::vector<std::string> names;
  names.reserve(scalar.size() + compound.size());
  if (form.compound_order == CompoundOrder::Reversed) {
    for (auto it = compound.rbegin(); it != compound.rend(); ++it) names.push_back(it->first);
  } else {
    for (const NamedColumn& c : compound) names.push_back(c.first);
  }
  for (const NamedColumn& c : scalar) names.push_back(c.first);
  // These views point into the names, which are copies: the pairs and their strings are moved
  // below, so views into those could dangle. The names must stay unchanged until the dictionary is
  // built.
  const std::vector<std::string_view> key_order(names.begin(), names.end());
  // The pairs go in scalar first whatever the form; the form's order shows only in the key order.
  std::vector<NamedColumn> pairs = std::move(scalar);
  pairs.reserve(pairs.size() + compound.size());
  for (NamedColumn& c : compound) pairs.push_back(std::move(c));
  return build_ordered_dict(std::move(pairs), key_order);
}

}  // namespace kestrix::module
