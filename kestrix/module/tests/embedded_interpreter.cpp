/*
 * Starts one Python interpreter for the whole test binary and turns objects, expressions and
 * pending exceptions into strings that tests can compare. A global test environment initialises
 * Python before the first test runs, and the helpers need that to have happened. Failures come
 * back as marker texts, so a comparison fails with a readable message.
 */
#include "kestrix/module/tests/embedded_interpreter.h"

#include <gtest/gtest.h>

#include "kestrix/module/py_ref.h"

// Under AddressSanitizer: the embedded interpreter keeps its own allocations until the process
// ends, which the leak check would report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace kestrix::module {
namespace {

class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override { Py_Initialize(); }
};
// Registered during static initialisation, before the tests run; GoogleTest takes ownership of the
// environment.
[[maybe_unused]] const auto* const kInterpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

}  // namespace

std::string repr(PyObject* object) {
  PyRef text(PyObject_Repr(object));
  return text ? PyUnicode_AsUTF8(text.get()) : "<repr failed>";
}

std::string repr_of(const std::string& expression) {
  PyRef globals(PyDict_New());
  // Gives the fresh globals the builtins, which expressions such as range(2000) need.
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyRef value(PyRun_String(expression.c_str(), Py_eval_input, globals.get(), globals.get()));
  if (!value) {
    PyErr_Print();
    return "<bad expression>";
  }
  return repr(value.get());
}

std::string take_error_text() {
  if (PyErr_Occurred() == nullptr) return "";
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* error = PyErr_GetRaisedException();
#else
  PyObject *type, *error, *traceback;
  PyErr_Fetch(&type, &error, &traceback);
  PyErr_NormalizeException(&type, &error, &traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
#endif
  // Fetching the exception above has already cleared it, so PyObject_Str runs without one pending.
  PyRef text(PyObject_Str(error));
  std::string out = std::string(Py_TYPE(error)->tp_name) + ": " + (text ? PyUnicode_AsUTF8(text.get()) : "?");
  Py_DECREF(error);
  return out;
}

}  // namespace kestrix::module
