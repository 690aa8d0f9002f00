/*
 * Turns the argument array of the fast calling convention into C++ values and raises TypeError for
 * values that do not fit. The slots filled by bind_arguments are borrowed references, which the
 * extract functions then check and convert. Element converters raise plain errors, and the
 * argument's name is added afterwards by prefix_pending_type_error, which keeps the first error as
 * the cause. What the functions share is the interpreter's pending exception, so a failure has to
 * be handed up before unrelated interpreter calls are made.
 */
#include "kestrix/module/arguments.h"

#include <cstdint>
#include <cstring>

#include "kestrix/module/py_ref.h"

namespace kestrix::module {
namespace {

// The constant false lets a bool function raise and leave in one statement; functions with an
// optional result ignore it and return nullopt.
bool argument_type_error(const char* name, const std::string& cause) {
  PyErr_Format(PyExc_TypeError, "argument '%s': %s", name, cause.c_str());
  return false;
}

std::string type_name(PyObject* value) { return Py_TYPE(value)->tp_name; }

// UTF-8 of a str; null with the interpreter's error set (lone surrogates).
const char* utf8_of(PyObject* text, Py_ssize_t& length) { return PyUnicode_AsUTF8AndSize(text, &length); }

// The text of a str element; an unprefixed TypeError for anything else.
std::optional<std::string> text_of(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'str'", Py_TYPE(value)->tp_name);
    return std::nullopt;
  }
  Py_ssize_t length = 0;
  const char* utf8 = utf8_of(value, length);
  if (utf8 == nullptr) return std::nullopt;
  // The explicit length keeps a text with embedded zero characters whole.
  return std::string(utf8, static_cast<size_t>(length));
}

// The pending exception as one object (normalised), and back.
PyObject* take_raised_exception() {
#if PY_VERSION_HEX >= 0x030C0000
  return PyErr_GetRaisedException();
#else
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  // Only the value is handed back, so the traceback has to be attached to it before the separate
  // reference is dropped.
  if (traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
#endif
}

void restore_raised_exception(PyObject* exception) {
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(exception);
#else
  // PyErr_Restore takes over the references it gets. Py_TYPE only borrows the type, hence the new
  // reference; the caller's reference to the exception moves in as it is.
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exception))), exception, nullptr);
#endif
}

}  // namespace

bool bind_arguments(const char* function, std::span<const ArgumentSpec> specs, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames, std::span<PyObject*> slots) {
  // Keyword-only entries do not count here: with one ordinary and two keyword-only specs, two
  // positional values already fail with "takes at most 1 positional argument (2 given)".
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
  // Position i goes straight to slot i, so `specs` must list its keyword-only entries last, and
  // `slots` needs one element per spec.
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
    // Keyword values follow the positional ones in the same array: with nargs 1, the second
    // keyword (k = 1) has its value in args[2].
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

// The prefix is added only to a TypeError; the encoding error of a lone surrogate goes up
// unchanged.
std::optional<std::string> extract_text(PyObject* value, const char* name) {
  std::optional<std::string> text = text_of(value);
  if (!text) prefix_pending_type_error(name);
  return text;
}

std::optional<bool> extract_bool(PyObject* value, const char* name) {
  // The value must not be null here, unlike in the overload with `absent`. Integers such as 0 and
  // 1 are refused, since only the two bool objects pass.
  if (!PyBool_Check(value)) {
    argument_type_error(name, "'" + type_name(value) + "' object cannot be converted to 'PyBool'");
    return std::nullopt;
  }
  return value == Py_True;
}

// After a failure `out` still holds the texts converted before the bad element.
bool extract_text_list(PyObject* value, const char* name, std::vector<std::string>& out) {
  out.clear();
  if (value == nullptr || value == Py_None) return true;
  return for_each_sequence_item(
      value, name, [&](size_t hint) { out.reserve(hint); },
      [&](PyObject* item) {
        std::optional<std::string> text = text_of(item);
        if (text) out.push_back(std::move(*text));
        return text.has_value();
      });
}

bool for_each_sequence_item(PyObject* value, const char* name, const std::function<void(size_t)>& reserve,
                            const std::function<bool(PyObject*)>& item, ItemErrors errors) {
  if (PyUnicode_Check(value)) return argument_type_error(name, "Can't extract `str` to `Vec`");
  if (!PySequence_Check(value)) {
    return argument_type_error(name, "'" + type_name(value) + "' object cannot be cast as 'Sequence'");
  }
  const auto failed = [&] { return errors == ItemErrors::Prefixed ? prefix_pending_type_error(name) : false; };
  const Py_ssize_t hint = PySequence_Size(value);
  if (hint < 0) {
    if (errors == ItemErrors::AsRaised) return false;
    // Left pending, this error would be mistaken for a failed iteration by the PyErr_Occurred
    // check at the end.
    PyErr_Clear();
  }
  reserve(hint < 0 ? 0 : static_cast<size_t>(hint));
  PyRef iterator(PyObject_GetIter(value));
  if (!iterator) return failed();
  while (PyRef element{PyIter_Next(iterator.get())}) {
    if (!item(element.get())) return failed();
  }
  // PyIter_Next returns null both at the end and on an error; only the pending exception tells
  // them apart.
  return PyErr_Occurred() == nullptr || failed();
}

std::optional<bool> extract_bool(PyObject* value, const char* name, bool absent) {
  if (value == nullptr) return absent;
  if (!PyBool_Check(value)) {
    argument_type_error(name, "'" + type_name(value) + "' object cannot be converted to 'bool'");
    return std::nullopt;
  }
  return value == Py_True;
}

bool raise_chained_type_error(const std::string& message) {
  // The pending error is taken out first because PyErr_SetString would replace it and the cause
  // would be lost.
  PyObject* cause = PyErr_Occurred() != nullptr ? take_raised_exception() : nullptr;
  PyErr_SetString(PyExc_TypeError, message.c_str());
  if (cause != nullptr) {
    PyObject* error = take_raised_exception();
    PyException_SetCause(error, cause);  // takes the reference to `cause`
    restore_raised_exception(error);
  }
  return false;
}

// An error must be pending on entry. "'int' object cannot be converted to 'str'" for the argument
// `players` becomes "argument 'players': 'int' object cannot be converted to 'str'".
bool prefix_pending_type_error(const char* name) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  PyObject* first = take_raised_exception();
  PyRef message(PyObject_Str(first));
  const char* text = message ? PyUnicode_AsUTF8(message.get()) : nullptr;
  // If the text cannot be obtained, the error raised by that attempt stays pending in place of the
  // first.
  if (text == nullptr) {
    Py_DECREF(first);
    return false;
  }
  const std::string prefixed = std::string("argument '") + name + "': " + text;
  // Put back so that raise_chained_type_error finds it pending and makes it the cause.
  restore_raised_exception(first);
  return raise_chained_type_error(prefixed);
}

}  // namespace kestrix::module
