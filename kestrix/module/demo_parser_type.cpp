/*
 * Defines the Python type DemoParser: construction, destruction, the method table and the one-time
 * setup of the type object. Construction opens the demo file and gives the instance its own
 * mapping, lookup table and first-pass cache, which stay with it until deallocation. The
 * interpreter reaches the methods through the table, whose flags tell it how to call each one. The
 * type has to be filled in and readied before an instance can be made, which demo_parser_type does
 * on its first call.
 */
#include "kestrix/module/demo_parser_type.h"

#include <new>
#include <optional>
#include <string>
#include <variant>

#include "kestrix/module/arguments.h"
#include "kestrix/module/demo_parser_object.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/file_mapping.h"
#include "kestrix/module/methods.h"

namespace kestrix::module {
namespace {

// Returns a new instance, or null with an error set. Everything is acquired before the object is
// filled, so a caller does not see a half-built instance.
PyObject* demo_parser_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"demo_path", nullptr};
  PyObject* path_object = nullptr;
  // The format "O" takes any object as a borrowed reference; the check for str follows in
  // extract_text, so a wrong type gets the same "argument 'demo_path': ..." text as in the
  // module's other argument errors. The const_cast is there for interpreter versions whose API
  // takes a plain char**.
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:DemoParser", const_cast<char**>(keywords), &path_object))
    return nullptr;
  const std::optional<std::string> path_text = extract_text(path_object, "demo_path");
  if (!path_text) return nullptr;
  const std::string& path = *path_text;

  auto opened = FileMapping::open(path);
  // `open` yields either a mapping or a failure text. For the path a.dem the message reads
  // "<failure>. File name: a.dem".
  if (auto* failure = std::get_if<std::string>(&opened)) return raise_demo_parser_exception(*failure + ". File name: " + path);

  // The nothrow forms give null instead of an exception, because a C++ exception must not travel
  // through the interpreter's C frames. The result is checked further down together with the other
  // allocations.
  auto* mapping = new (std::nothrow) FileMapping(std::move(std::get<FileMapping>(opened)));
  second_pass::FieldPathLookupTable* table = nullptr;
  try {  // the table's own array may fail to allocate as well
    // Each instance gets its own copy of the shared table.
    table = new second_pass::FieldPathLookupTable(second_pass::field_path_lookup_table());
  } catch (const std::bad_alloc&) {
    table = nullptr;
  }
  auto* first_pass = new (std::nothrow) FirstPassCache();
  auto* self = reinterpret_cast<DemoParserObject*>(type->tp_alloc(type, 0));
  if (self == nullptr || mapping == nullptr || table == nullptr || first_pass == nullptr) {
    // Deleting null has no effect, so one cleanup serves whichever allocation failed.
    delete mapping;
    delete table;
    delete first_pass;
    // tp_alloc zeroes the instance, so the deallocator that runs here finds null pointers and does
    // not delete the three objects a second time.
    Py_XDECREF(self);
    // A failed tp_alloc has already set its error; in the other cases the error has to be set
    // here.
    return self == nullptr ? nullptr : PyErr_NoMemory();
  }
  self->mapping = mapping;
  self->lookup_table = table;
  self->last_parse_nanoseconds = 0;
  self->first_pass = first_pass;
  return reinterpret_cast<PyObject*>(self);
}

// The instance is the sole owner of the three objects, and their raw pointers have no destructor
// that would run by itself. The memory of the instance goes last, since the pointers are read from
// it. The type is static, so no reference to it is given back.
void demo_parser_dealloc(PyObject* object) {
  auto* self = reinterpret_cast<DemoParserObject*>(object);
  delete self->mapping;
  delete self->lookup_table;
  delete self->first_pass;
  Py_TYPE(object)->tp_free(object);
}

PyObject* last_parse_seconds(PyObject* object, PyObject*) {
  const auto* self = reinterpret_cast<DemoParserObject*>(object);
  // 1,500,000,000 ns gives 1.5; before the first successful parse the result is 0.0.
  return PyFloat_FromDouble(static_cast<double>(self->last_parse_nanoseconds) / 1e9);
}

// Text signatures and documentation as the interpreter shows them ("name(...)\n--\n\n" and
// the text). Methods with arguments use the fast calling convention with keywords.
#define KESTRIX_FASTCALL(f) reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f))

// The flags must match the real signature of each function, because the cast in KESTRIX_FASTCALL
// hides a mismatch from the compiler. Static entries get no instance, which is why their text
// signatures lack $self. Defaults in those signatures are documentation that the interpreter does
// not apply. The table must live as long as the type, whose method objects point into it, and the
// null entry at the end stops the interpreter's scan.
PyMethodDef kDemoParserMethods[] = {
    {"cpu_runtime_revision", method_cpu_runtime_revision, METH_NOARGS | METH_STATIC, "cpu_runtime_revision()\n--\n\n"},
    {"last_parse_seconds", last_parse_seconds, METH_NOARGS,
     "last_parse_seconds($self)\n--\n\nMost recent native parse duration, excluding Python materialization/export."},
    {"parse_header", method_parse_header, METH_NOARGS,
     "parse_header($self)\n--\n\n"
     "Parses header message (different from the first 16 bytes of the file)\n"
     "Should have the following fields:\n"
     "\n"
     "\"addons\", \"server_name\", \"demo_file_stamp\", \"network_protocol\",\n"
     "\"map_name\", \"fullpackets_version\", \"allow_clientside_entities\",\n"
     "\"allow_clientside_particles\", \"demo_version_name\", \"demo_version_guid\",\n"
     "\"client_name\", \"game_directory\""},
    {"list_updated_fields", method_list_updated_fields, METH_NOARGS,
     "list_updated_fields($self)\n--\n\nReturns the names of game events present in the demo"},
    {"list_game_events", method_list_game_events, METH_NOARGS, "list_game_events($self)\n--\n\n"},
    {"parse_grenades", KESTRIX_FASTCALL(method_parse_grenades), METH_FASTCALL | METH_KEYWORDS,
     "parse_grenades($self, *, extra=None, grenades=True)\n--\n\n"
     "Returns all coordinates of all grenades along with info about thrower.\n"
     "\n"
     "Example:\n"
     "          X           Y       Z  tick  thrower_steamid grenade_type\n"
     "0  -388.875  1295.46875 -5120.0   982              NaN    HeGrenade\n"
     "1  -388.875  1295.46875 -5120.0   983              NaN    HeGrenade\n"
     "2  -388.875  1295.46875 -5120.0   983              NaN    HeGrenade"},
    {"parse_utility_effects", KESTRIX_FASTCALL(method_parse_utility_effects), METH_FASTCALL | METH_KEYWORDS,
     "parse_utility_effects($self, *, extra=None)\n--\n\n"
     "Parse sparse smoke-voxel and inferno-cell state changes in one demo pass.\n"
     "\n"
     "Unlike calling ``parse_grenades`` and ``parse_infernos`` separately, this\n"
     "filters non-smoke projectiles before output and copies large voxel buffers\n"
     "only when ``m_nVoxelUpdate`` changes."},
    {"parse_infernos", KESTRIX_FASTCALL(method_parse_infernos), METH_FASTCALL | METH_KEYWORDS,
     "parse_infernos($self, *, extra=None)\n--\n\n"
     "Collect CInferno fire-cell state across ticks.\n"
     "\n"
     "Returns columns similar to ``parse_grenades`` plus requested fire props\n"
     "such as ``m_firePositions``, ``m_bFireIsBurning``, ``m_fireCount``."},
    {"parse_player_info", method_parse_player_info, METH_NOARGS, "parse_player_info($self)\n--\n\n"},
    {"parse_item_drops", method_parse_item_drops, METH_NOARGS, "parse_item_drops($self)\n--\n\n"},
    {"parse_skins", method_parse_skins, METH_NOARGS, "parse_skins($self)\n--\n\n"},
    {"parse_event", KESTRIX_FASTCALL(method_parse_event), METH_FASTCALL | METH_KEYWORDS,
     "parse_event($self, event_name, *, player=None, other=None)\n--\n\n"},
    {"parse_events", KESTRIX_FASTCALL(method_parse_events), METH_FASTCALL | METH_KEYWORDS,
     "parse_events($self, event_name, *, player=None, other=None)\n--\n\n"},
    {"parse_voice", method_parse_voice, METH_NOARGS, "parse_voice($self)\n--\n\n"},
    {"write_replay_parquet", KESTRIX_FASTCALL(method_write_replay_parquet), METH_FASTCALL | METH_KEYWORDS,
     "write_replay_parquet($self, output_path, wanted_props, ticks, round_numbers)\n--\n\n"
     "Parse all requested replay ticks once and write one Parquet row group per round."},
    {"decode_smoke_voxel_journal", KESTRIX_FASTCALL(method_decode_smoke_voxel_journal),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "decode_smoke_voxel_journal(data, declared_size, detonation_pos, max_seq=None)\n--\n\n"
     "Decode a cumulative CS2 smoke journal and project every geometry change."},
    {"read_replay_parquet_round", KESTRIX_FASTCALL(method_read_replay_parquet_round),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "read_replay_parquet_round(parquet_path, row_group)\n--\n\n"
     "Read one replay Parquet row group without requiring PyArrow in Python."},
    {"read_replay_parquet_round_binary", KESTRIX_FASTCALL(method_read_replay_parquet_round_binary),
     METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     "read_replay_parquet_round_binary(parquet_path, row_group, sample_ticks, metadata_json)\n--\n\n"
     "Read one replay row group into the compact columnar binary protocol.\n"
     "\n"
     "The bytes are meant to travel over HTTP unchanged and to be viewed in place as the\n"
     "page's typed arrays: no data frame and no per-row dictionaries are created."},
    {"parse_ticks", KESTRIX_FASTCALL(method_parse_ticks), METH_FASTCALL | METH_KEYWORDS,
     "parse_ticks($self, wanted_props, *, players=None, ticks=None, prop_states=None, _reference=False)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

#undef KESTRIX_FASTCALL

// Only fills in the fields; slots left at zero, such as tp_alloc and tp_free, are inherited from
// the base type by PyType_Ready.
PyTypeObject make_demo_parser_type() {
  PyTypeObject t{};
  // Value initialisation leaves the count at 0, while a static type object is expected to start
  // with a reference of its own.
  Py_SET_REFCNT(reinterpret_cast<PyObject*>(&t), 1);
  t.tp_name = "kestrix.DemoParser";
  t.tp_basicsize = sizeof(DemoParserObject);
  // Without the base-type flag Python code cannot subclass DemoParser. Without the
  // garbage-collection flag instances are not tracked, so a field holding a Python object that can
  // form cycles would need that flag and a traverse function.
  t.tp_flags = Py_TPFLAGS_DEFAULT;
  t.tp_doc = "DemoParser(demo_path)\n--\n\n";
  t.tp_new = demo_parser_new;
  t.tp_dealloc = demo_parser_dealloc;
  t.tp_methods = kDemoParserMethods;
  return t;
}

// PyType_Ready records the address of the type, so it may run only once the type is in its final
// place, not on the local value in make_demo_parser_type.
PyTypeObject* ready(PyTypeObject* type) { return PyType_Ready(type) == 0 ? type : nullptr; }

}  // namespace

// Returns a borrowed pointer to the one type object, or null if it could not be readied. The two
// statics are initialised in this order on the first call, and the outcome is kept: later calls
// return the same pointer, or the same null, without trying again.
PyTypeObject* demo_parser_type() {
  static PyTypeObject type = make_demo_parser_type();
  static PyTypeObject* readied = ready(&type);
  return readied;
}

}  // namespace kestrix::module
