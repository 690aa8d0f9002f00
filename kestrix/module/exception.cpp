/*
 * Raising goes through the lazily created type, so when that creation fails the caller's message
 * gives way to a SystemError, and the caller still sees null with an error set.
 */
#include "kestrix/module/exception.h"

#include <string>

namespace kestrix::module {

PyObject* demo_parser_exception_type() {
  // Callers hold the interpreter lock, which serialises the first creation.
  static PyObject* type = nullptr;
  if (type == nullptr) {
    type = PyErr_NewException("DemoParser.Exception", PyExc_Exception, nullptr);
    if (type == nullptr) {
      PyErr_SetString(PyExc_SystemError, "Failed to initialize new exception type.");
      return nullptr;
    }
  }
  return type;
}

PyObject* raise_demo_parser_exception(std::string_view message) {
  PyObject* type = demo_parser_exception_type();
  if (type == nullptr) return nullptr;
  // Invalid UTF-8 in the message becomes U+FFFD; a strict decode would raise UnicodeDecodeError in
  // place of this exception.
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text == nullptr) return nullptr;
  PyErr_SetObject(type, text);
  Py_DECREF(text);
  return nullptr;
}

}  // namespace kestrix::module
