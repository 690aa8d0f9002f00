// The interpreter the conversion tests run against (started once for the test binary), and
// the repr forms they compare: a result against the repr of a Python expression of what it
// must equal, so 1 and 1.0, None and [] differ.
#pragma once

#include <Python.h>

#include <string>

namespace kestrix::module {

// The repr of an object; "<repr failed>" when there is none.
std::string repr(PyObject* object);
// The repr of the value of a Python expression; "<bad expression>" when it does not evaluate.
std::string repr_of(const std::string& expression);
// The pending exception's type name and text ("TypeError: ..."), cleared; "" when none.
std::string take_error_text();

}  // namespace kestrix::module
