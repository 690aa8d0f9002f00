/*
 * Defines the Python class that pairs a prop name with a wanted value, and converts Python values
 * into Variants. The constructor and the attribute route for foreign objects both go through
 * variant_from_object, so equal values get equal kinds either way. Conversion tries the kinds from
 * narrow to wide and clears the error of a failed attempt before the next one. An instance owns
 * its PropState through a pointer, and prop_state_from_object hands out copies of it.
 */
#include "kestrix/module/wanted_prop_state.h"

#include <climits>
#include <new>

#include "kestrix/module/arguments.h"
#include "kestrix/module/py_ref.h"

namespace kestrix::module {
namespace {

using second_pass::Variant;

// The interpreter allocates this as raw zeroed memory and runs no C++ constructor. The PropState
// is therefore held by pointer and created and deleted explicitly.
struct WantedPropStateObject {
  PyObject_HEAD
  PropState* value;  // owned; set by the constructor
};

// An integer by the first of the three integer kinds it fits, or nothing (no error left).
std::optional<Variant> integer_variant(PyObject* value) {
  // Accepts ints and objects with __index__. A float has none, so 3.0 goes on to the float step
  // and becomes F32.
  if (!PyIndex_Check(value)) return std::nullopt;
  PyRef number(PyNumber_Index(value));
  if (!number) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  // Out of range is reported through `overflow` without an exception. A result of -1 is an error
  // only when one is pending.
  const long long v = PyLong_AsLongLongAndOverflow(number.get(), &overflow);
  if (overflow == 0 && !(v == -1 && PyErr_Occurred())) {
    // For example 5 becomes I32, 3000000000 becomes U32 and 5000000000 becomes U64.
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant::i32(static_cast<int32_t>(v));
    // The caller then tries a float, so -3000000000 ends up as F32.
    if (v < 0) return std::nullopt;  // below the signed 32-bit range: no integer kind
    if (v <= static_cast<long long>(UINT32_MAX)) return Variant::u32(static_cast<uint32_t>(v));
    return Variant::u64(static_cast<uint64_t>(v));
  }
  PyErr_Clear();
  if (overflow > 0) {
    // Covers 2^63 up to 2^64 - 1. Larger numbers fail here too and are left to the float step.
    const unsigned long long wide = PyLong_AsUnsignedLongLong(number.get());
    if (!(wide == static_cast<unsigned long long>(-1) && PyErr_Occurred())) return Variant::u64(wide);
    PyErr_Clear();
  }
  return std::nullopt;
}

std::optional<Variant> text_variant(PyObject* value) {
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &length);
  // A str with a lone surrogate has no UTF-8 form and ends up here.
  if (utf8 == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  return Variant::string(std::string(utf8, static_cast<size_t>(length)));
}

PyObject* wanted_prop_state_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"prop", "state", nullptr};
  PyObject* prop_object = nullptr;
  PyObject* state_object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:WantedPropState", const_cast<char**>(keywords), &prop_object,
                                   &state_object)) {
    return nullptr;
  }
  std::optional<std::string> prop = extract_text(prop_object, "prop");
  if (!prop) return nullptr;
  std::optional<Variant> state = variant_from_object(state_object);
  if (!state) return nullptr;
  // Created before the Python object, so deallocation does not meet an instance without its value.
  // A failed allocation becomes a MemoryError.
  auto* value = new (std::nothrow) PropState{std::move(*prop), std::move(*state)};
  if (value == nullptr) return PyErr_NoMemory();
  // `type` may be a subclass, so its own allocator is used.
  auto* self = reinterpret_cast<WantedPropStateObject*>(type->tp_alloc(type, 0));
  if (self == nullptr) {
    delete value;
    return nullptr;
  }
  self->value = value;
  return reinterpret_cast<PyObject*>(self);
}

void wanted_prop_state_dealloc(PyObject* object) {
  // Must come before tp_free, which releases the memory holding the pointer.
  delete reinterpret_cast<WantedPropStateObject*>(object)->value;
  Py_TYPE(object)->tp_free(object);
}

PyTypeObject make_wanted_prop_state_type() {
  PyTypeObject t{};
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
  t.tp_name = "kestrix.WantedPropState";
  t.tp_basicsize = sizeof(WantedPropStateObject);
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  t.tp_doc = "WantedPropState(prop, state)\n--\n\n";
  t.tp_new = wanted_prop_state_new;
  t.tp_dealloc = wanted_prop_state_dealloc;
  return t;
}

// TypeError "failed to extract field WantedPropState.<field>", the pending error its cause.
void raise_field_error(const char* field) {
  raise_chained_type_error(std::string("failed to extract field WantedPropState.") + field);
}

}  // namespace

PyTypeObject* wanted_prop_state_type() {
  static PyTypeObject type = make_wanted_prop_state_type();
  // Local statics are initialised once and in order, so the type is filled in before PyType_Ready
  // sees it.
  static PyTypeObject* readied = PyType_Ready(&type) == 0 ? &type : nullptr;
  return readied;
}

std::optional<Variant> variant_from_object(PyObject* value) {
  // Tested first because bool is a subclass of int: True would otherwise become I32 1.
  if (PyBool_Check(value)) return Variant::boolean(value == Py_True);
  if (PyUnicode_Check(value)) {
    if (std::optional<Variant> text = text_variant(value)) return text;
  }
  // Has to precede the float step, which accepts ints as well and would turn 7 into F32 7.0.
  if (std::optional<Variant> integer = integer_variant(value)) return integer;
  const double number = PyFloat_AsDouble(value);
  // -1.0 is also a legitimate value, so it counts as a failure only with an error pending.
  if (!(number == -1.0 && PyErr_Occurred())) return Variant::f32(static_cast<float>(number));
  PyErr_Clear();
  PyErr_SetString(PyExc_ValueError, "Unsupported type for Variant");
  return std::nullopt;
}

std::optional<PropState> prop_state_from_object(PyObject* object) {
  PyTypeObject* type = wanted_prop_state_type();
  if (type == nullptr) return std::nullopt;
  if (PyObject_TypeCheck(object, type)) {
    const PropState& value = *reinterpret_cast<WantedPropStateObject*>(object)->value;
    // The instance keeps its own state, so the same object can be passed in again.
    return PropState{value.prop, value.state.clone()};
  }
  PyRef prop_object(PyObject_GetAttrString(object, "prop"));
  std::optional<std::string> prop;
  // Each way to fail leaves an error for raise_field_error to chain: a missing attribute, a value
  // that is no str, or a str without a UTF-8 form.
  if (prop_object && PyUnicode_Check(prop_object.get())) {
    Py_ssize_t length = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(prop_object.get(), &length)) prop.emplace(utf8, length);
  } else if (prop_object) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'str'", Py_TYPE(prop_object.get())->tp_name);
  }
  if (!prop) {
    raise_field_error("prop");
    return std::nullopt;
  }
  PyRef state_object(PyObject_GetAttrString(object, "state"));
  std::optional<Variant> state = state_object ? variant_from_object(state_object.get()) : std::nullopt;
  if (!state) {
    raise_field_error("state");
    return std::nullopt;
  }
  return PropState{std::move(*prop), std::move(*state)};
}

}  // namespace kestrix::module
