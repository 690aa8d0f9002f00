#include "kestrix/module/demo_parser_type.h"

#include <new>
#include <string>
#include <variant>

#include "kestrix/module/exception.h"
#include "kestrix/module/file_mapping.h"
#include "kestrix/parser/second_pass/field_path.h"

namespace kestrix::module {
namespace {

struct DemoParserObject {
  PyObject_HEAD
  FileMapping* mapping;
  second_pass::FieldPathLookupTable* lookup_table;
  uint64_t last_parse_nanoseconds;
};

PyObject* demo_parser_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"demo_path", nullptr};
  PyObject* path_object = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:DemoParser", const_cast<char**>(keywords), &path_object))
    return nullptr;
  if (!PyUnicode_Check(path_object)) {
    PyErr_Format(PyExc_TypeError, "argument 'demo_path': expected str, got %s",
                 Py_TYPE(path_object)->tp_name);
    return nullptr;
  }
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(path_object, &length);
  if (utf8 == nullptr) return nullptr;
  const std::string path(utf8, static_cast<size_t>(length));

  auto opened = FileMapping::open(path);
  if (auto* failure = std::get_if<std::string>(&opened)) return raise_demo_parser_exception(*failure + ". File name: " + path);

  auto* mapping = new (std::nothrow) FileMapping(std::move(std::get<FileMapping>(opened)));
  auto* table = new (std::nothrow) second_pass::FieldPathLookupTable(second_pass::field_path_lookup_table());
  auto* self = reinterpret_cast<DemoParserObject*>(type->tp_alloc(type, 0));
  if (self == nullptr || mapping == nullptr || table == nullptr) {
    delete mapping;
    delete table;
    Py_XDECREF(self);
    return self == nullptr ? nullptr : PyErr_NoMemory();
  }
  self->mapping = mapping;
  self->lookup_table = table;
  self->last_parse_nanoseconds = 0;
  return reinterpret_cast<PyObject*>(self);
}

void demo_parser_dealloc(PyObject* object) {
  auto* self = reinterpret_cast<DemoParserObject*>(object);
  delete self->mapping;
  delete self->lookup_table;
  Py_TYPE(object)->tp_free(object);
}

PyObject* last_parse_seconds(PyObject* object, PyObject*) {
  const auto* self = reinterpret_cast<DemoParserObject*>(object);
  return PyFloat_FromDouble(static_cast<double>(self->last_parse_nanoseconds) / 1e9);
}

PyMethodDef kDemoParserMethods[] = {
    {"last_parse_seconds", last_parse_seconds, METH_NOARGS,
     "last_parse_seconds($self)\n--\n\nMost recent native parse duration, excluding Python materialization/export."},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject make_demo_parser_type() {
  PyTypeObject t{};
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
  t.tp_name = "kestrix.DemoParser";
  t.tp_basicsize = sizeof(DemoParserObject);
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = "DemoParser(demo_path)\n--\n\n";
  t.tp_new = demo_parser_new;
  t.tp_dealloc = demo_parser_dealloc;
  t.tp_methods = kDemoParserMethods;
  return t;
}

PyTypeObject make_wanted_prop_state_type() {
  PyTypeObject t{};
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
  t.tp_name = "kestrix.WantedPropState";
  t.tp_basicsize = sizeof(PyObject);
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  return t;
}

PyTypeObject* ready(PyTypeObject* type) { return PyType_Ready(type) == 0 ? type : nullptr; }

}  // namespace

PyTypeObject* demo_parser_type() {
  static PyTypeObject type = make_demo_parser_type();
  static PyTypeObject* readied = ready(&type);
  return readied;
}

PyTypeObject* wanted_prop_state_type() {
  static PyTypeObject type = make_wanted_prop_state_type();
  static PyTypeObject* readied = ready(&type);
  return readied;
}

}  // namespace kestrix::module
