// Numeric arguments of the replay and smoke-journal methods: integers of a fixed width,
// sequences of them, sequences of floats and byte sequences, with the module's TypeError texts
// ("argument '<name>': <cause>") and OverflowError for values outside the width.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrix::module {

// An integer (any object with __index__; floats are refused) that fits T. Raises TypeError
// naming the argument, or OverflowError "number too small to fit in target type" / "number
// too large to fit in target type".
template <typename T>
std::optional<T> extract_integer(PyObject* value, const char* name);

// A sequence of integers that fit T; a str is refused, never split into characters.
template <typename T>
bool extract_integer_list(PyObject* value, const char* name, std::vector<T>& out);

// A sequence of numbers, each a float or convertible to one; a str is refused.
bool extract_float_list(PyObject* value, const char* name, std::vector<double>& out);

// bytes and bytearray (copied), or any other sequence of integers from 0 to 255; a str is
// refused.
bool extract_byte_sequence(PyObject* value, const char* name, std::vector<uint8_t>& out);

extern template std::optional<int32_t> extract_integer<int32_t>(PyObject*, const char*);
extern template std::optional<uint32_t> extract_integer<uint32_t>(PyObject*, const char*);
extern template std::optional<uint64_t> extract_integer<uint64_t>(PyObject*, const char*);
extern template std::optional<uint8_t> extract_integer<uint8_t>(PyObject*, const char*);
extern template bool extract_integer_list<int32_t>(PyObject*, const char*, std::vector<int32_t>&);

}  // namespace kestrix::module
