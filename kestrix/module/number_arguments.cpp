/*
 * Converts Python arguments to C++ integers, doubles and bytes, leaving a Python error set on
 * failure. The list functions pass a per-item callback to for_each_sequence_item, and the integer
 * ones share extract_integer for type and range checks. Output vectors are cleared first and
 * filled as items convert, so after a failure they may hold the items before the bad one.
 */
#include "kestrix/module/number_arguments.h"

#include <functional>
#include <limits>
#include <type_traits>
#include <string>

#include "kestrix/module/arguments.h"
#include "kestrix/module/py_ref.h"

namespace kestrix::module {
namespace {

bool argument_type_error(const char* name, const char* cause) {
  PyErr_Format(PyExc_TypeError, "argument '%s': %s", name, cause);
  return false;
}

bool overflow(bool too_small) {
  PyErr_SetString(PyExc_OverflowError,
                  too_small ? "number too small to fit in target type" : "number too large to fit in target type");
  return false;
}

}  // namespace

// The range is checked in two stages: first against int64, then against the limits of T. For
// uint8_t, 300 passes the first stage and fails the second as too large, while -1 fails as too
// small.
template <typename T>
std::optional<T> extract_integer(PyObject* value, const char* name) {
  if (!PyLong_Check(value) && !PyIndex_Check(value)) {
    const std::string cause = std::string("'") + Py_TYPE(value)->tp_name + "' object cannot be interpreted as an integer";
    argument_type_error(name, cause.c_str());
    return std::nullopt;
  }
  // Objects other than int are accepted through __index__; an exception raised there is passed on
  // unchanged.
  PyRef number(PyNumber_Index(value));
  if (!number) return std::nullopt;
  int sign = 0;
  long long low = PyLong_AsLongLongAndOverflow(number.get(), &sign);
  // -1 is a valid value as well as the failure marker, so the error state decides. Overflow also
  // gives -1 but sets no exception, and is told apart by sign below.
  if (low == -1 && PyErr_Occurred()) return std::nullopt;
  if (sign < 0) {
    overflow(true);
    return std::nullopt;
  }
  if (sign > 0) {  // beyond int64: only an unsigned 64-bit target may still hold it
    if constexpr (std::is_same_v<T, uint64_t>) {
      const unsigned long long wide = PyLong_AsUnsignedLongLong(number.get());
      if (wide == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // Reached from 2^64 upwards: the interpreter's own OverflowError is replaced so that the
        // wording matches the other range failures.
        PyErr_Clear();
        overflow(false);
        return std::nullopt;
      }
      return static_cast<uint64_t>(wide);
    }
    overflow(false);
    return std::nullopt;
  }
  if (low < 0 && !std::is_signed_v<T>) {
    overflow(true);
    return std::nullopt;
  }
  if constexpr (std::is_signed_v<T>) {
    if (low < static_cast<long long>(std::numeric_limits<T>::min())) {
      overflow(true);
      return std::nullopt;
    }
  }
  // Compared as unsigned because the uint64_t maximum cast to long long would be -1, and every
  // positive value would then look too large.
  if (low > 0 && static_cast<unsigned long long>(low) > static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
    overflow(false);
    return std::nullopt;
  }
  return static_cast<T>(low);
}

template <typename T>
bool extract_integer_list(PyObject* value, const char* name, std::vector<T>& out) {
  out.clear();
  return for_each_sequence_item(
      value, name, [&](size_t hint) { out.reserve(hint); },
      [&](PyObject* item) {
        const std::optional<T> v = extract_integer<T>(item, name);
        if (!v) return false;
        out.push_back(*v);
        return true;
      },
      ItemErrors::AsRaised);
}

bool extract_float_list(PyObject* value, const char* name, std::vector<double>& out) {
  out.clear();
  return for_each_sequence_item(
      value, name, [&](size_t hint) { out.reserve(hint); },
      [&](PyObject* item) {
        // Integers pass this test and are converted, while a str is refused with the argument's
        // name. A complex number passes too, but PyFloat_AsDouble then raises.
        if (!PyFloat_Check(item) && !PyNumber_Check(item)) {
          const std::string cause = std::string("'") + Py_TYPE(item)->tp_name + "' object cannot be converted to 'PyFloat'";
          return argument_type_error(name, cause.c_str());
        }
        const double v = PyFloat_AsDouble(item);
        if (v == -1.0 && PyErr_Occurred()) return false;
        out.push_back(v);
        return true;
      },
      ItemErrors::AsRaised);
}

// bytes and bytearray are copied as one block; anything else goes item by item, so a list holding
// 256 raises OverflowError.
bool extract_byte_sequence(PyObject* value, const char* name, std::vector<uint8_t>& out) {
  out.clear();
  if (PyBytes_Check(value)) {
    const auto* data = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(value));
    out.assign(data, data + PyBytes_GET_SIZE(value));
    return true;
  }
  if (PyByteArray_Check(value)) {
    const auto* data = reinterpret_cast<const uint8_t*>(PyByteArray_AS_STRING(value));
    out.assign(data, data + PyByteArray_GET_SIZE(value));
    return true;
  }
  return extract_integer_list<uint8_t>(value, name, out);
}

// The template bodies live in this source file, so a type used from another one needs its
// instantiation here.
template std::optional<int32_t> extract_integer<int32_t>(PyObject*, const char*);
template std::optional<uint32_t> extract_integer<uint32_t>(PyObject*, const char*);
template std::optional<uint64_t> extract_integer<uint64_t>(PyObject*, const char*);
template std::optional<uint8_t> extract_integer<uint8_t>(PyObject*, const char*);
template bool extract_integer_list<int32_t>(PyObject*, const char*, std::vector<int32_t>&);
template bool extract_integer_list<uint64_t>(PyObject*, const char*, std::vector<uint64_t>&);

}  // namespace kestrix::module
