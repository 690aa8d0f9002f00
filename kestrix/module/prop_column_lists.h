// Prop columns as interpreter lists, for the tables of thrown utility: one element per row,
// None (or an empty list for the list-of-number and text kinds) for a missing row. Columns
// of two-float vectors and of the record kinds have no list here and get no key.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>
#include <vector>

#include "kestrix/module/conversions.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/variants.h"

namespace kestrix::module {

enum class ColumnGroup : uint8_t { Scalar, Compound, Skipped };

// Numbers, booleans and texts are scalar; lists, bytes and three-float vectors compound.
ColumnGroup column_group(second_pass::ColumnKind kind);

// The column's list; null with the interpreter's error set. The kind must not be Skipped.
PyObject* column_list(const second_pass::ColumnValues& column);

// How the two groups are keyed in the dictionary.
enum class CompoundOrder : uint8_t {
  Reversed,  // compound columns last converted first, then the scalar columns
  InOrder,   // compound columns in prop order, then the scalar columns
};

// The dictionary of the props' columns under their output names, walking `props` in order:
// props without a column (or with one that holds no data or is Skipped) get no key. Null
// with the interpreter's error set.
PyObject* prop_columns_dict(const std::vector<first_pass::PropInfo>& props, const second_pass::PropColumns& columns,
                            CompoundOrder order);

}  // namespace kestrix::module
