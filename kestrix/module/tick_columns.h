// The per-tick columns of a parse as parse_ticks returns them: a dict from each column's
// output name to a list with one element per row. The compound columns (lists, bytes,
// vectors, records) come first, last prop first, then the scalar columns in prop order; a
// column without data, and a column of two-component vectors, gets no key.
#pragma once

#include <Python.h>

#include <span>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/variants.h"

namespace kestrix::module {

// The dict of the columns of `infos` (in the driver's order) found in `columns`. New
// reference, or null with the interpreter's error set: a failed JSON writer raises the
// module's exception with its text (so does a text id beyond its column's dictionary), a
// failed json import or json.loads its own error.
PyObject* tick_columns_to_dict(std::span<const first_pass::PropInfo> infos, const second_pass::PropColumns& columns);

}  // namespace kestrix::module
