// The replay and smoke-journal methods: write_replay_parquet (an instance method: it parses the
// object's demo) and the static read_replay_parquet_round, read_replay_parquet_round_binary and
// decode_smoke_voxel_journal. The binary reader and the smoke decoder copy their arguments into
// native data, release the interpreter lock for all native work and build the result or the
// exception only after taking it back.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/module/arguments.h"
#include "kestrix/module/conversions.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/methods.h"
#include "kestrix/module/number_arguments.h"
#include "kestrix/module/parse_call.h"
#include "kestrix/replay/replay_binary_stream.h"
#include "kestrix/replay/replay_parse_columns.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/smoke_journal/smoke_journal_decoder.h"

namespace kestrix::module {
namespace {

using replay::ReplayError;
using replay::ReplayErrorType;

// Turns a native replay failure into a pending Python exception. A ValueError type becomes
// Python's ValueError, and any other type goes through raise_demo_parser_exception. Callers return
// the result directly, since a method reports failure by returning nullptr with an exception set.
PyObject* raise_replay_error(const ReplayError& error) {
  if (error.type == ReplayErrorType::ValueError) {
    PyErr_SetString(PyExc_ValueError, error.message.c_str());
    return nullptr;
  }
  return raise_demo_parser_exception(error.message);
}

// Builds {"row_groups": [...], "rows": n, "parquet_rows": n}, with one inner dictionary per row
// group in the writer's order. PyRef owns each half-built object, so a failed allocation or setter
// can return at once and the finished groups are released with the vector.
PyObject* write_result(const replay::ReplayWriteResult& result) {
  std::vector<PyRef> groups;
  groups.reserve(result.row_groups.size());
  for (const replay::ReplayRowGroupInfo& info : result.row_groups) {
    PyRef group(PyDict_New());
    if (!group || !set_item_round_number(group.get(), "round_number", info.round_number) ||
        !set_item_parquet_rows(group.get(), "row_group", static_cast<int64_t>(info.row_group)) ||
        !set_item_parquet_rows(group.get(), "rows", static_cast<int64_t>(info.rows))) {
      return nullptr;
    }
    // The move hands the only reference to the vector; a group gets here only after all three of
    // its keys were set.
    groups.push_back(std::move(group));
  }
  PyRef dict(PyDict_New());
  if (!dict || !set_item_row_groups(dict.get(), "row_groups", std::move(groups)) ||
      !set_item_parquet_rows(dict.get(), "rows", static_cast<int64_t>(result.rows)) ||
      !set_item_parquet_rows(dict.get(), "parquet_rows", result.parquet_rows)) {
    return nullptr;
  }
  // release gives the caller the reference that PyRef would otherwise drop at the end of the
  // scope.
  return dict.release();
}

// Returns a new reference that the caller must own, or nullptr with an exception set. The cell's
// own kind picks the Python type, so one column can mix types, for example an Int 3 next to a
// None.
PyObject* cell_object(const replay::ReplayColumnValues& column, size_t row) {
  using replay::ReplayCellKind;
  switch (column.kind(row)) {
    case ReplayCellKind::None: Py_RETURN_NONE;
    case ReplayCellKind::Bool: return PyBool_FromLong(column.as_bool(row) ? 1 : 0);
    case ReplayCellKind::Int: return PyLong_FromLongLong(column.as_int(row));
    // Unsigned cells need their own conversion: values above 2^63 - 1 would come out negative
    // through the signed one.
    case ReplayCellKind::UInt: return PyLong_FromUnsignedLongLong(column.as_uint(row));
    case ReplayCellKind::Float: return PyFloat_FromDouble(column.as_float(row));
    case ReplayCellKind::Text: return text_object(column.as_text(row));
    // Bytes cells are read through the same accessor as Text but are not decoded. The explicit
    // length keeps zero bytes inside the value, where a C string conversion would stop at the
    // first one.
    case ReplayCellKind::Bytes: {
      const std::string_view bytes = column.as_text(row);
      return PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
    }
  }
  // Reached only by a kind value outside the cases above; such a cell reads as None.
  Py_RETURN_NONE;
}

// Column name to list, in the file's column order; a name met twice keeps its first place and
// its last list.
PyObject* round_dict(const replay::ReplayRound& round) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  // names and columns are parallel: index k must mean the same column in both.
  for (size_t k = 0; k < round.names.size(); ++k) {
    const replay::ReplayColumnValues& column = round.columns[k];
    // PyList_New leaves its slots null until the loop below fills them. If a cell fails halfway,
    // dropping the list is still correct, because list deallocation skips null slots.
    PyRef list(PyList_New(static_cast<Py_ssize_t>(column.size())));
    if (!list) return nullptr;
    for (size_t row = 0; row < column.size(); ++row) {
      PyObject* item = cell_object(column, row);
      if (item == nullptr) return nullptr;
      // PyList_SET_ITEM takes over the reference, so item must not be released here as well.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(row), item);
    }
    PyRef name(text_object(round.names[k]));
    // PyDict_SetItem takes its own references, so name and list are still released by their
    // PyRefs. For columns a, b, a the second a replaces the value under the existing key, which
    // gives the order a, b.
    if (!name || PyDict_SetItem(dict.get(), name.get(), list.get()) < 0) return nullptr;
  }
  return dict.release();
}

// The frames of a decoded journal as dictionaries; the key texts and the cell size are made
// once per call.
PyObject* smoke_frames(const replay::SmokeJournalDecode& decoded) {
  // The order here must match the values array built for each frame below, because the two are
  // joined by index.
  static constexpr const char* kKeys[] = {"seq", "phase", "voxel_count", "cell_size", "cells"};
  std::array<PyRef, 5> keys;
  for (size_t i = 0; i < keys.size(); ++i) {
    keys[i] = PyRef(PyUnicode_InternFromString(kKeys[i]));
    if (!keys[i]) return nullptr;
  }
  // One float object is shared by all frame dictionaries; each dictionary adds its own reference
  // when the key is set.
  PyRef cell_size(PyFloat_FromDouble(replay::kSmokeCellSize));
  PyRef frames(PyList_New(static_cast<Py_ssize_t>(decoded.frames.size())));
  if (!cell_size || !frames) return nullptr;
  for (size_t f = 0; f < decoded.frames.size(); ++f) {
    const replay::SmokeFrame& frame = decoded.frames[f];
    // Each frame refers to its cells through the decoded journal, so decoded must stay alive while
    // the points are built.
    const auto cells = decoded.cells_of(frame);
    PyRef points(PyList_New(static_cast<Py_ssize_t>(cells.size())));
    if (!points) return nullptr;
    for (size_t c = 0; c < cells.size(); ++c) {
      PyObject* point = float4_list(decoded.point(cells[c]));
      if (point == nullptr) return nullptr;
      PyList_SET_ITEM(points.get(), static_cast<Py_ssize_t>(c), point);
    }
    PyRef dict(PyDict_New());
    PyRef seq(PyLong_FromUnsignedLong(frame.seq));
    PyRef phase(PyLong_FromUnsignedLong(frame.phase));
    PyRef count(PyLong_FromUnsignedLong(frame.voxel_count));
    // The four objects are checked together before their raw pointers go into values, since
    // PyDict_SetItem must not be given a null value.
    if (!dict || !seq || !phase || !count) return nullptr;
    const std::array<PyObject*, 5> values = {seq.get(), phase.get(), count.get(), cell_size.get(), points.get()};
    for (size_t i = 0; i < values.size(); ++i) {
      if (PyDict_SetItem(dict.get(), keys[i].get(), values[i]) < 0) return nullptr;
    }
    // The frame list steals the dictionary's reference, so release is needed here to avoid a
    // second decrement by PyRef.
    PyList_SET_ITEM(frames.get(), static_cast<Py_ssize_t>(f), dict.release());
  }
  return frames.release();
}

// Runs `body` with the interpreter lock released; a failure it throws comes back as its text.
template <typename Body>
std::optional<std::string> run_without_interpreter_lock(Body&& body) {
  // Declared before the macro because Py_BEGIN_ALLOW_THREADS opens a block that
  // Py_END_ALLOW_THREADS closes; a variable declared between them could not be returned.
  std::optional<std::string> failure;
  Py_BEGIN_ALLOW_THREADS
  try {
    // body must not touch Python objects or raise Python exceptions. A C++ exception is caught
    // before the closing macro, because leaving the block by unwinding would skip taking the lock
    // back.
    body();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to come first for this fixed text
    // to be used.
    failure = "out of memory";
  } catch (const std::exception& error) {
    failure = error.what();
  }
  Py_END_ALLOW_THREADS
  return failure;
}

// The position of an entry is its index in the method's slots array, so reordering a table also
// means changing the slots[n] reads. The array must have as many slots as the table has entries.
constexpr ArgumentSpec kWriteArguments[] = {
    {"output_path", false, true}, {"wanted_props", false, true}, {"ticks", false, true}, {"round_numbers", false, true}};
constexpr ArgumentSpec kRoundArguments[] = {{"parquet_path", false, true}, {"row_group", false, true}};
constexpr ArgumentSpec kBinaryArguments[] = {{"parquet_path", false, true},
                                             {"row_group", false, true},
                                             {"sample_ticks", false, true},
                                             {"metadata_json", false, true}};
// max_seq is the one entry here whose last flag is false, and its method accepts an empty slot for
// it.
constexpr ArgumentSpec kSmokeArguments[] = {{"data", false, true},
                                            {"declared_size", false, true},
                                            {"detonation_pos", false, true},
                                            {"max_seq", false, false}};

}  // namespace

// Converts all arguments first, then checks them, then parses the demo of self while the callback
// writes the file. Failures come back on two routes: run_timed_parse gives no output, or written
// holds a ReplayError.
PyObject* method_write_replay_parquet(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    PyObject* slots[4];
    if (!bind_arguments("write_replay_parquet", kWriteArguments, args, nargs, kwnames, slots)) return nullptr;
    const std::optional<std::string> output_path = extract_text(slots[0], "output_path");
    if (!output_path) return nullptr;
    std::vector<std::string> wanted;
    std::vector<int32_t> ticks;
    std::vector<int32_t> rounds;
    if (!extract_text_list(slots[1], "wanted_props", wanted) || !extract_integer_list(slots[2], "ticks", ticks) ||
        !extract_integer_list(slots[3], "round_numbers", rounds)) {
      return nullptr;
    }
    // Ticks and rounds are checked against each other before the parse, so a bad pairing raises
    // without any parsing work.
    if (replay::ReplayStatus s = replay::check_replay_ticks(ticks, rounds); !s) return raise_replay_error(s.error());

    DemoParserObject& parser = *as_demo_parser(self);
    ParseSettings settings = base_settings(parser);
    // Works on this call's own settings, taken from the parser's base settings.
    replay::set_replay_parse_request(settings, wanted, ticks);
    // Every requested tick in one parse through the row channels, the file written as the
    // rounds' rows come.
    std::optional<replay::ReplayResult<replay::ReplayWriteResult>> written;
    const std::optional<ParseOutput> output =
        run_timed_parse(parser, settings, [&](ParseSettings& s, std::span<const uint8_t> bytes, FirstPassCache* cache) {
          return replay::parse_into_replay_file(s, bytes, cache, *output_path, ticks, rounds, written);
        });
    // Nothing is raised here, so a missing output has to mean that an exception is already
    // pending.
    if (!output) return nullptr;
    // Dereferencing written relies on the callback having set it whenever the parse gave an
    // output.
    if (!*written) return raise_replay_error(written->error());
    return write_result(**written);
  });
}

// Reads one row group into native columns and then turns them into a dictionary of lists. Unlike
// the binary variant, it does not wrap the read in run_without_interpreter_lock.
PyObject* method_read_replay_parquet_round(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    PyObject* slots[2];
    if (!bind_arguments("read_replay_parquet_round", kRoundArguments, args, nargs, kwnames, slots)) return nullptr;
    const std::optional<std::string> path = extract_text(slots[0], "parquet_path");
    if (!path) return nullptr;
    const std::optional<uint64_t> row_group = extract_integer<uint64_t>(slots[1], "row_group");
    if (!row_group) return nullptr;
    replay::ReplayResult<replay::ReplayRound> round = replay::read_replay_round(*path, *row_group);
    if (!round) return raise_replay_error(round.error());
    return round_dict(*round);
  });
}

// Works in two native stages with one allocation between them: gather the stream without the lock,
// allocate a bytes object of its exact size with the lock, then lay the stream out into that
// object without the lock.
PyObject* method_read_replay_parquet_round_binary(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                                  PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    PyObject* slots[4];
    if (!bind_arguments("read_replay_parquet_round_binary", kBinaryArguments, args, nargs, kwnames, slots))
      return nullptr;
    const std::optional<std::string> path = extract_text(slots[0], "parquet_path");
    if (!path) return nullptr;
    const std::optional<uint64_t> row_group = extract_integer<uint64_t>(slots[1], "row_group");
    if (!row_group) return nullptr;
    std::vector<int32_t> sample_ticks;
    if (!extract_integer_list(slots[2], "sample_ticks", sample_ticks)) return nullptr;
    const std::optional<std::string> metadata = extract_text(slots[3], "metadata_json");
    if (!metadata) return nullptr;

    // An optional because the result is made inside the lambda and has to outlive it.
    std::optional<replay::parquet::Result<replay::ReplayStream, std::string>> stream;
    std::optional<std::string> native_failure = run_without_interpreter_lock(
        [&] { stream.emplace(replay::gather_replay_binary_stream(*path, *row_group, sample_ticks, *metadata)); });
    // Two kinds of failure are told apart: a thrown exception, caught as text, and an error value
    // returned by the gatherer. The first must be tested first, because after a throw stream is
    // still empty.
    if (native_failure) return raise_demo_parser_exception(*native_failure);
    if (!*stream) return raise_demo_parser_exception(stream->error());
    // The stream is laid out once, straight into the bytes object, without the lock again.
    const replay::ReplayStream& gathered = stream->value();
    // A null source pointer makes Python allocate the bytes without filling them, so lay_out has
    // to write all gathered.size() bytes.
    PyRef bytes(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(gathered.size())));
    if (!bytes) return nullptr;
    auto* data = reinterpret_cast<uint8_t*>(PyBytes_AS_STRING(bytes.get()));
    // Writing into a bytes object is allowed only while nobody else can see it. This is its sole
    // reference, and it is handed out after the layout has finished.
    native_failure = run_without_interpreter_lock([&] { gathered.lay_out({data, gathered.size()}); });
    if (native_failure) return raise_demo_parser_exception(*native_failure);
    return bytes.release();
  });
}

PyObject* method_decode_smoke_voxel_journal(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    PyObject* slots[4];
    if (!bind_arguments("decode_smoke_voxel_journal", kSmokeArguments, args, nargs, kwnames, slots)) return nullptr;
    // A native copy, because the decoder runs without the lock and must not read memory that
    // Python code could change meanwhile.
    std::vector<uint8_t> data;
    if (!extract_byte_sequence(slots[0], "data", data)) return nullptr;
    const std::optional<uint64_t> declared_size = extract_integer<uint64_t>(slots[1], "declared_size");
    if (!declared_size) return nullptr;
    std::vector<double> position;
    if (!extract_float_list(slots[2], "detonation_pos", position)) return nullptr;
    std::optional<uint32_t> max_seq;
    // An omitted max_seq and an explicit None both leave the optional empty. Any other value has
    // to convert, so an empty optional after the conversion means failure and not "no limit
    // given".
    if (slots[3] != nullptr && slots[3] != Py_None) {
      max_seq = extract_integer<uint32_t>(slots[3], "max_seq");
      if (!max_seq) return nullptr;
    }
    // Extra components are accepted and ignored: [1, 2, 3, 4] is used as 1, 2, 3, while [1, 2]
    // raises.
    if (position.size() < 3) {
      PyErr_SetString(PyExc_ValueError, "detonation_pos must contain x, y, z");
      return nullptr;
    }
    const std::array<double, 3> detonation = {position[0], position[1], position[2]};

    std::optional<replay::SmokeJournalDecode> decoded;
    const std::optional<std::string> native_failure = run_without_interpreter_lock(
        [&] { decoded.emplace(replay::decode_smoke_voxel_journal(data, *declared_size, detonation, max_seq)); });
    if (native_failure) return raise_demo_parser_exception(*native_failure);
    // A journal that the decoder rejects is a ValueError about the input; only a thrown native
    // failure becomes the demo parser's exception.
    if (!decoded->ok()) {
      PyErr_SetString(PyExc_ValueError, decoded->error.c_str());
      return nullptr;
    }
    return smoke_frames(*decoded);
  });
}

}  // namespace kestrix::module
