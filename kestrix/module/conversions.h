// Conversions of parse results into interpreter objects, run on the calling thread with the
// interpreter lock held after the native parse: dictionaries with a fixed key order, event
// columns, JSON through the interpreter's json module, float lists and dictionary setters.
// Every function returns a new reference, or null with the interpreter's error set.
#pragma once

#include <Python.h>

#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/module/list_builders.h"  // text_object
#include "kestrix/module/py_ref.h"
#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::module {

using NamedColumn = std::pair<std::string, PyRef>;

// A dictionary holding, for each name of `key_order` that has a column, the column's object
// (the last one of that name); names without a column are skipped, columns whose name is not
// in the key order are released. Consumes the columns.
PyObject* build_ordered_dict(std::vector<NamedColumn> columns, std::span<const std::string_view> key_order);

// One event field over the rows (null: the row has no value) as a list. Fails with
// UnknownGameEventVariant(name) for a kind outside the event kinds; a null list in a
// successful result means the interpreter failed (its error is set).
Result<PyRef> event_column_to_list(std::span<const second_pass::Variant* const> values, std::string_view name);

// The interpreter's json.loads of the text (consumed).
PyObject* json_loads(PyObject* json_module, std::string text);

// Lists of two, three or four floats; None for an absent pair or triple.
PyObject* xy_list(const std::optional<std::array<float, 2>>& value);
PyObject* xyz_list(const std::optional<second_pass::Vec3>& value);
PyObject* float4_list(const std::array<double, 4>& value);

// Dictionary setters; false with the interpreter's error set when the insertion fails.
bool set_item_optional_float(PyObject* dict, const char* key, std::optional<float> value);
bool set_item_optional_int(PyObject* dict, const char* key, std::optional<int32_t> value);
bool set_item_float(PyObject* dict, const char* key, float value);
bool set_item_row_groups(PyObject* dict, const char* key, std::vector<PyRef> row_groups);
bool set_item_round_number(PyObject* dict, const char* key, int32_t value);
bool set_item_parquet_rows(PyObject* dict, const char* key, int64_t value);

// A sticker as a dict with the keys "id", "name", "wear", "x", "y" in this order.
PyObject* sticker_dict(const second_pass::Sticker& sticker);

}  // namespace kestrix::module
