#include "kestrix/module/arguments.h"

#include <cstring>

namespace kestrix::module {
namespace {

bool argument_type_error(const char* name, const std::string& cause) {
  PyErr_Format(PyExc_TypeError, "argument '%s': %s", name, cause.c_str());
  return false;
}

std::string type_name(PyObject* value) { return Py_TYPE(value)->tp_name; }

// UTF-8 of a str; null with the interpreter's error set (lone surrogates).
const char* utf8_of(PyObject* text, Py_ssize_t& length) { return PyUnicode_AsUTF8AndSize(text, &length); }

}  // namespace

bool bind_arguments(const char* function, std::span<const ArgumentSpec> specs, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, std::span<PyObject*> slots) {
  Py_ssize_t positional = 0;
  for (const ArgumentSpec& spec : specs) {
    if (!spec.keyword_only) ++positional;
  }
  for (PyObject*& slot : slots) slot = nullptr;
  if (nargs > positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes at most %zd positional argument%s (%zd given)", function, positional,
                 positional == 1 ? "" : "s", nargs);
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<size_t>(i)] = args[i];
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    const char* key_text = PyUnicode_AsUTF8(key);
    if (key_text == nullptr) return false;
    size_t found = specs.size();
    for (size_t i = 0; i < specs.size(); ++i) {
      if (std::strcmp(specs[i].name, key_text) == 0) found = i;
    }
    if (found == specs.size()) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", function, key_text);
      return false;
    }
    if (slots[found] != nullptr) {
      PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zu)", function, key_text,
                   found + 1);
      return false;
    }
    slots[found] = args[nargs + k];
  }
  for (size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].required && slots[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zu)", function, specs[i].name, i + 1);
      return false;
    }
  }
  return true;
}

std::optional<std::string> extract_text(PyObject* value, const char* name) {
  if (!PyUnicode_Check(value)) {
    argument_type_error(name, "'" + type_name(value) + "' object cannot be converted to 'str'");
    return std::nullopt;
  }
  Py_ssize_t length = 0;
  const char* utf8 = utf8_of(value, length);
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8, static_cast<size_t>(length));
}

std::optional<bool> extract_bool(PyObject* value, const char* name) {
  if (!PyBool_Check(value)) {
    argument_type_error(name, "'" + type_name(value) + "' object cannot be converted to 'PyBool'");
    return std::nullopt;
  }
  return value == Py_True;
}

bool extract_text_list(PyObject* value, const char* name, std::vector<std::string>& out) {
  out.clear();
  if (value == nullptr || value == Py_None) return true;
  if (PyUnicode_Check(value)) return argument_type_error(name, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value)) {
    return argument_type_error(name, "'" + type_name(value) + "' object cannot be cast as 'Sequence'");
  }
  const Py_ssize_t count = PySequence_Size(value);
  if (count < 0) return false;
  out.reserve(static_cast<size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_GetItem(value, i);
    if (item == nullptr) return false;
    std::optional<std::string> text = extract_text(item, name);
    Py_DECREF(item);
    if (!text) return false;
    out.push_back(std::move(*text));
  }
  return true;
}

}  // namespace kestrix::module
