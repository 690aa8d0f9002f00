// The DemoParser methods, one group per file: header and listing methods, event methods,
// player, skin and voice methods, the tick parse, the grenade, fire, smoke and item-drop methods. Each
// takes the DemoParser object as `self`.
#pragma once

#include <Python.h>

namespace kestrix::module {

// Header and listing methods.
PyObject* method_cpu_runtime_revision(PyObject* unused, PyObject*);
PyObject* method_parse_header(PyObject* self, PyObject*);
PyObject* method_list_game_events(PyObject* self, PyObject*);
PyObject* method_list_updated_fields(PyObject* self, PyObject*);

// Event methods (fast calling convention with keywords).
PyObject* method_parse_event(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_parse_events(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Player, skin and voice methods.
PyObject* method_parse_player_info(PyObject* self, PyObject*);
PyObject* method_parse_skins(PyObject* self, PyObject*);
PyObject* method_parse_voice(PyObject* self, PyObject*);

// Grenade, fire, smoke and item-drop methods.
PyObject* method_parse_grenades(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_parse_infernos(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_parse_utility_effects(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_parse_item_drops(PyObject* self, PyObject*);

// Replay files and the smoke journal: write_replay_parquet parses the object's demo; the
// other three are static (the first argument is unused).
PyObject* method_write_replay_parquet(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_decode_smoke_voxel_journal(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_read_replay_parquet_round(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* method_read_replay_parquet_round_binary(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames);

// The tick parse (fast calling convention with keywords).
PyObject* method_parse_ticks(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// The build string of the module.
inline constexpr const char* kCpuRuntimeRevision = "tervandolo-21f6a9b-quorvis-cpu1-fixed8";

}  // namespace kestrix::module
