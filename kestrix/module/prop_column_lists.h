// Prop columns as interpreter lists, and the dictionary of a parse's columns under their
// output names, for the tick table and the tables of thrown utility. One element per row:
// None for a missing number, text, byte string, boolean list or vector, an empty list for a
// missing list of numbers or texts and for a row without records. Columns of two-float
// vectors have no list form and get no key.
#pragma once

#include <Python.h>

#include <cstdint>
#include <span>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::module {

enum class ColumnGroup : uint8_t { Scalar, Compound, Record, Skipped };

// Numbers, booleans and texts are Scalar; lists, bytes and three-float vectors Compound;
// stickers, weapon cosmetics, input history and sub-tick moves Record; two-float vectors
// Skipped.
ColumnGroup column_group(second_pass::ColumnKind kind);

// The column's list; null with the interpreter's error set (a text id beyond its column's
// dictionary raises the module's exception, so does a failed JSON writer). The kind must not
// be Skipped.
PyObject* column_list(const second_pass::ColumnValues& column);

// How the compound (and record) columns are keyed in the dictionary.
enum class CompoundOrder : uint8_t {
  Reversed,  // compound columns last converted first, then the scalar columns
  InOrder,   // compound columns in prop order, then the scalar columns
};

struct ColumnDictForm {
  CompoundOrder compound_order;
  bool records;  // record columns are converted as compound ones; otherwise they get no key
};

inline constexpr ColumnDictForm kTickTableForm{CompoundOrder::Reversed, true};
// parse_grenades and parse_infernos.
inline constexpr ColumnDictForm kProjectileTableForm{CompoundOrder::Reversed, false};
inline constexpr ColumnDictForm kUtilityEffectsForm{CompoundOrder::InOrder, false};

// The dictionary of the props' columns under their output names, walking `props` in order:
// props without a column (or with one that holds no data, or whose group the form leaves
// out) get no key; of two props with one output name the later column takes the earlier
// key's place. Null with the interpreter's error set.
PyObject* prop_columns_dict(std::span<const first_pass::PropInfo> props, const second_pass::PropColumns& columns,
                            ColumnDictForm form);

}  // namespace kestrix::module
