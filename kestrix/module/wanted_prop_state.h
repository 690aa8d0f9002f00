// WantedPropState(prop, state): one prop name and the value a player must have for it, the
// element of parse_ticks' prop_states. Also the conversion of an interpreter value into a
// Variant that its state (and every plain prop-state object) goes through.
#pragma once

#include <Python.h>

#include <optional>
#include <string>

#include "kestrix/module/tick_settings.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::module {

// The class object (created once); null with the interpreter's error set on failure.
PyTypeObject* wanted_prop_state_type();

// The first of: bool -> Bool, str -> String, an integer in signed 32 bits -> I32, in unsigned
// 32 bits -> U32, in unsigned 64 bits -> U64, anything the interpreter turns into a float ->
// F32 (narrowed). Otherwise ValueError "Unsupported type for Variant" (earlier conversion
// errors are dropped) and nothing.
std::optional<second_pass::Variant> variant_from_object(PyObject* value);

// A prop state from a WantedPropState (or subclass) instance, copied, or from any object
// through its attributes "prop" (a str) and "state" (variant_from_object). A missing or
// unconvertible attribute raises TypeError "failed to extract field WantedPropState.<field>"
// with the underlying error as its cause; returns nothing then.
std::optional<PropState> prop_state_from_object(PyObject* object);

}  // namespace kestrix::module
