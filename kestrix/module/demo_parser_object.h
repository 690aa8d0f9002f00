// The DemoParser instance layout, shared by the method files: the file mapping, the object's
// copy of the field-path lookup table, the last native parse duration and the demo's first
// pass, kept from the object's first parse for its later ones.
#pragma once

#include <Python.h>

#include <cstdint>

#include "kestrix/module/file_mapping.h"
#include "kestrix/parser/first_pass_cache.h"
#include "kestrix/parser/second_pass/fields/field_path.h"

namespace kestrix::module {

struct DemoParserObject {
  PyObject_HEAD
  FileMapping* mapping;
  second_pass::FieldPathLookupTable* lookup_table;
  uint64_t last_parse_nanoseconds;  // 0 until a parse succeeded
  FirstPassCache* first_pass;
};

inline DemoParserObject* as_demo_parser(PyObject* object) { return reinterpret_cast<DemoParserObject*>(object); }

}  // namespace kestrix::module
