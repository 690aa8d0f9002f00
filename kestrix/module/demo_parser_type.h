// The DemoParser class: one object per demo file, holding the read-only mapping of the file
// and the field-path lookup table the second pass decodes with.
#pragma once

#include <Python.h>

namespace kestrix::module {

// The class object (created once); null with the interpreter's error set on failure.
PyTypeObject* demo_parser_type();

}  // namespace kestrix::module
