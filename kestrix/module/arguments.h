// Argument handling of the DemoParser methods: binding positional and keyword arguments of
// the fast calling convention to named slots, and extracting texts and lists of texts with
// the module's TypeError texts ("argument '<name>': <cause>").
#pragma once

#include <Python.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrix::module {

struct ArgumentSpec {
  const char* name;
  bool keyword_only = false;
  bool required = false;
};

// Binds `args` (nargs positional values) and the keyword values named by `kwnames` to one
// slot per entry of `specs`, in that order (borrowed; null when not given). Missing required arguments,
// surplus positional arguments, unknown keywords and an argument given twice raise TypeError
// as any function of the interpreter does; returns false then.
bool bind_arguments(const char* function, std::span<const ArgumentSpec> specs, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, std::span<PyObject*> slots);

// A text argument as UTF-8; raises TypeError naming the argument for anything but str.
std::optional<std::string> extract_text(PyObject* value, const char* name);

// A bool argument; raises TypeError naming the argument for anything but bool.
std::optional<bool> extract_bool(PyObject* value, const char* name);

// A sequence of texts (None or an absent slot: empty). A str is refused, never split into
// characters; raises TypeError naming the argument and returns false on a wrong type.
bool extract_text_list(PyObject* value, const char* name, std::vector<std::string>& out);

// How a sequence walker passes on the errors of its elements and of the iteration.
enum class ItemErrors : uint8_t {
  // A TypeError gets the argument prefix, the first becoming its cause; an unknown length is
  // no error (the capacity hint is 0).
  Prefixed,
  // Every error stays as raised (the element converters name the argument themselves), a
  // failed length included.
  AsRaised,
};

// Calls `item` for each element of a sequence argument `value` (not null), in iteration
// order. A str is refused with "Can't extract `str` to `Vec`", any other non-sequence (None
// included) with the failed-cast text; `reserve` gets the length as a capacity hint. False
// with the error set on failure.
bool for_each_sequence_item(PyObject* value, const char* name, const std::function<void(size_t)>& reserve,
                            const std::function<bool(PyObject*)>& item, ItemErrors errors = ItemErrors::Prefixed);

// A bool argument (an absent slot: `absent`); TypeError naming the argument for anything else.
std::optional<bool> extract_bool(PyObject* value, const char* name, bool absent);

// Raises TypeError with `message`; a pending error becomes its cause. Returns false.
bool raise_chained_type_error(const std::string& message);

// Replaces a pending TypeError by one with the argument prefix, the first becoming its cause;
// any other pending error stays. Returns false.
bool prefix_pending_type_error(const char* name);

}  // namespace kestrix::module
