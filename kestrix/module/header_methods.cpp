// parse_header, list_game_events, list_updated_fields and cpu_runtime_revision.
#include <string>
#include <vector>

#include "kestrix/module/conversions.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/header_read.h"
#include "kestrix/module/methods.h"
#include "kestrix/module/parse_call.h"

namespace kestrix::module {
namespace {

// Works for a range of std::string that has size(). PyList_SET_ITEM takes over the item's
// reference, so nothing is released after it. If an item fails, the PyRef drops the partly filled
// list, whose unfilled slots are still null, which list deallocation accepts.
template <typename Texts>
PyObject* text_list(const Texts& texts) {
  PyRef list(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const std::string& text : texts) {
    PyObject* item = text_object(text);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), i++, item);
  }
  return list.release();
}

}  // namespace

PyObject* method_cpu_runtime_revision(PyObject*, PyObject*) { return PyUnicode_FromString(kCpuRuntimeRevision); }

PyObject* method_parse_header(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    Result<first_pass::HeaderMap> header = read_demo_header(as_demo_parser(self)->mapping->bytes());
    // A failed read carries no interpreter error yet, so its display text is raised here as the
    // module's exception.
    if (!header.has_value()) return raise_demo_parser_exception(header.error().display());
    PyRef dict(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [key, value] : *header) {
      PyRef k(text_object(key));
      PyRef v(text_object(value));
      // PyDict_SetItem takes its own references, so k and v release theirs at the end of the pass.
      if (!k || !v || PyDict_SetItem(dict.get(), k.get(), v.get()) < 0) return nullptr;
    }
    return dict.release();
  });
}

PyObject* method_list_game_events(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DemoParserObject& parser = *as_demo_parser(self);
    ParseSettings settings = base_settings(parser);
    settings.wanted_events = {"all"};
    std::optional<ParseOutput> output = run_timed_parse(parser, settings);
    // An empty output means the error is already raised, so null just passes it on.
    if (!output) return nullptr;
    return text_list(output->game_event_names);
  });
}

// Takes the same path as method_list_game_events with other settings, and reads
// updated_field_names from the output instead of the event names.
PyObject* method_list_updated_fields(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DemoParserObject& parser = *as_demo_parser(self);
    ParseSettings settings = base_settings(parser);
    settings.wanted_events = {"none"};
    settings.parse_entities = true;
    settings.list_updated_fields = true;
    std::optional<ParseOutput> output = run_timed_parse(parser, settings);
    if (!output) return nullptr;
    return text_list(output->updated_field_names);
  });
}

}  // namespace kestrix::module
