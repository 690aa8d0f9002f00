// The module's one exception type, "DemoParser.Exception" (base Exception, no documentation,
// no class dictionary): created on first use, never a module attribute.
#pragma once

#include <Python.h>

#include <string_view>

namespace kestrix::module {

// The type, created on the first call (later calls return the same object); null with the
// interpreter's error set when the interpreter refuses to create it.
PyObject* demo_parser_exception_type();
// Raises the module's exception with `message` as its single argument; returns null.
PyObject* raise_demo_parser_exception(std::string_view message);

}  // namespace kestrix::module
