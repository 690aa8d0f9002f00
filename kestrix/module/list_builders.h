// Small builders of interpreter lists shared by the conversions: a list made at its final
// length from a range, and lists of floats. New references, or null with the error set.
#pragma once

#include <Python.h>

#include <array>
#include <iterator>

namespace kestrix::module {

inline PyObject* float_object(float value) { return PyFloat_FromDouble(static_cast<double>(value)); }

// One element per item, made by `make` (a new reference or null).
template <typename Items, typename Make>
PyObject* list_of(const Items& items, Make make) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(std::size(items)));
  if (list == nullptr) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& element : items) {
    PyObject* item = make(element);
    if (item == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, i++, item);
  }
  return list;
}

template <size_t N>
PyObject* float_list(const std::array<float, N>& values) {
  return list_of(values, float_object);
}

}  // namespace kestrix::module
