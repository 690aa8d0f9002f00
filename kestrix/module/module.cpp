// The extension module `kestrix`: no module-level functions, no per-module state; its
// initialisation adds the two classes DemoParser and WantedPropState.
#include <Python.h>

#include "kestrix/module/demo_parser_type.h"
#include "kestrix/module/wanted_prop_state.h"

namespace {

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "kestrix", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_kestrix() {
  PyTypeObject* parser = kestrix::module::demo_parser_type();
  PyTypeObject* state = kestrix::module::wanted_prop_state_type();
  if (parser == nullptr || state == nullptr) return nullptr;
  PyObject* module = PyModule_Create(&kModule);
  if (module == nullptr) return nullptr;
  if (PyModule_AddObjectRef(module, "DemoParser", reinterpret_cast<PyObject*>(parser)) < 0 ||
      PyModule_AddObjectRef(module, "WantedPropState", reinterpret_cast<PyObject*>(state)) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
