// parse_player_info, parse_skins and parse_voice: per-player records as dictionaries of
// parallel lists, and the voice packets as a list of dictionaries.
#include <string_view>
#include <vector>

#include "kestrix/module/conversions.h"
#include "kestrix/module/methods.h"
#include "kestrix/module/parse_call.h"

namespace kestrix::module {
namespace {

// An absent value becomes None instead of being left out, so the list keeps one element per
// record. The width of the stored optional picks the overload.
PyObject* optional_int(const std::optional<uint64_t>& v) {
  if (!v) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(*v);
}
PyObject* optional_int(const std::optional<uint32_t>& v) {
  if (!v) Py_RETURN_NONE;
  return PyLong_FromUnsignedLong(*v);
}
PyObject* optional_text(const std::optional<std::string>& v) {
  if (!v) Py_RETURN_NONE;
  return text_object(*v);
}

// One list per column over the records; `make(record)` gives the column's value.
template <typename Record, typename Make>
PyRef column(const std::vector<Record>& records, Make make) {
  // The list starts at full length with empty slots, so each index must be filled before the list
  // is handed out. If an item fails, the PyRef drops the partly filled list, which the interpreter
  // can free with slots still null.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(records.size())));
  if (!list) return list;
  for (size_t i = 0; i < records.size(); ++i) {
    PyObject* item = make(records[i]);
    if (item == nullptr) return PyRef();
    // Takes over the reference to the item, so it must not be released here as well.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// A dictionary of the columns in the given order; null when a column failed.
PyObject* record_columns(std::vector<NamedColumn> columns, std::span<const std::string_view> order) {
  // A null holder marks a column whose conversion failed with the interpreter's error set.
  // Checking before the dictionary is built keeps a null list out of it and lets that error reach
  // the caller.
  for (const auto& [name, list] : columns) {
    if (!list) return nullptr;
  }
  return build_ordered_dict(std::move(columns), order);
}

// Adds the entity switch to the shared defaults; the object's lookup table stays in place, unlike
// in parse_voice.
ParseSettings record_settings(DemoParserObject& parser, bool entities) {
  ParseSettings settings = base_settings(parser);
  settings.parse_entities = entities;
  settings.option_6 = true;
  return settings;
}

}  // namespace

PyObject* method_parse_player_info(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DemoParserObject& parser = *as_demo_parser(self);
    // Player records come only from the player table, which entity decoding fills. No event
    // ("none") is wanted, which also keeps the parse from collecting per-tick rows nobody
    // reads (every player at every tick of the demo).
    ParseSettings settings = record_settings(parser, true);
    settings.wanted_events = {"none"};
    std::optional<ParseOutput> output = run_timed_parse(parser, settings);
    if (!output) return nullptr;
    // Refers into the output, which must stay alive until the columns are built.
    const auto& rows = output->player_infos;
    using Row = second_pass::PlayerInfoRow;
    std::vector<NamedColumn> columns;
    // Each column walks the same rows in the same order, so one index means one player in all
    // three lists. With two players, the second without a name, "name" holds a text and then None.
    columns.emplace_back("steamid", column(rows, [](const Row& r) { return optional_int(r.steamid); }));
    columns.emplace_back("name", column(rows, [](const Row& r) { return optional_text(r.name); }));
    columns.emplace_back("team_number", column(rows, [](const Row& r) { return optional_int(r.team_number); }));
    static constexpr std::string_view kOrder[] = {"steamid", "name", "team_number"};
    return record_columns(std::move(columns), kOrder);
  });
}

PyObject* method_parse_skins(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DemoParserObject& parser = *as_demo_parser(self);
    // Entity decoding is off for this request; the columns below read only the output's skins.
    std::optional<ParseOutput> output = run_timed_parse(parser, record_settings(parser, false));
    if (!output) return nullptr;
    const auto& skins = output->skins;
    using Item = second_pass::ItemRecord;
    std::vector<NamedColumn> columns;
    columns.emplace_back("def_index", column(skins, [](const Item& s) { return optional_int(s.defindex); }));
    columns.emplace_back("item_id", column(skins, [](const Item& s) { return optional_int(s.itemid); }));
    columns.emplace_back("paint_index", column(skins, [](const Item& s) { return optional_int(s.paintindex); }));
    columns.emplace_back("paint_seed", column(skins, [](const Item& s) { return optional_int(s.paintseed); }));
    // The wear goes out as the unsigned integer it is stored as, with no conversion to a float.
    columns.emplace_back("paint_wear", column(skins, [](const Item& s) { return optional_int(s.paintwear); }));
    columns.emplace_back("custom_name", column(skins, [](const Item& s) { return optional_text(s.custom_name); }));
    // The key is "steamid", but the value is the item owner's id.
    columns.emplace_back("steamid", column(skins, [](const Item& s) { return optional_int(s.owner_steamid); }));
    static constexpr std::string_view kOrder[] = {"def_index",  "item_id",     "paint_index", "paint_seed",
                                                  "paint_wear", "custom_name", "steamid"};
    return record_columns(std::move(columns), kOrder);
  });
}

PyObject* method_parse_voice(PyObject* self, PyObject*) {
  return guarded([&]() -> PyObject* {
    DemoParserObject& parser = *as_demo_parser(self);
    // Static, because the settings keep only its address: the table has to outlive the parse.
    static const second_pass::FieldPathLookupTable kNoTable;  // voice data decodes no entities
    ParseSettings settings = base_settings(parser);
    settings.lookup_table = &kNoTable;
    // Failures caught around the driver surface as ValueError here, whereas the other two methods
    // raise the module's exception. Errors thrown later, while the list is built, still go through
    // guarded() and raise the module's exception.
    std::optional<ParseOutput> output = run_timed_parse(parser, settings, ParseFailure::ValueError);
    if (!output) return nullptr;
    // Starts empty and grows by appending, since records without audio are skipped: ten records,
    // three of them without audio, give seven dictionaries.
    PyRef result(PyList_New(0));
    if (!result) return nullptr;
    for (const auto& record : output->voice_records) {
      if (!record.audio) continue;
      const auto& payload = record.audio->voice_data;
      PyRef tick(PyLong_FromLong(record.tick));
      // A missing id is reported as 0, not as None as in the player and skin columns.
      PyRef steamid(PyLong_FromUnsignedLongLong(record.xuid.value_or(0)));
      // A record with audio but no payload still gets its dictionary, with an empty bytes object.
      // Otherwise the payload is copied, so the result doesn't depend on the output's lifetime.
      PyRef bytes(PyBytes_FromStringAndSize(payload ? reinterpret_cast<const char*>(payload->data()) : "",
                                            payload ? static_cast<Py_ssize_t>(payload->size()) : 0));
      PyRef dict(PyDict_New());
      // The null checks come first, and || stops at the first failure, so no dictionary call sees
      // a null value. These calls take references of their own, unlike PyList_SET_ITEM, so the
      // holders still release theirs at the end of each round.
      if (!tick || !steamid || !bytes || !dict || PyDict_SetItemString(dict.get(), "tick", tick.get()) < 0 ||
          PyDict_SetItemString(dict.get(), "steamid", steamid.get()) < 0 ||
          PyDict_SetItemString(dict.get(), "bytes", bytes.get()) < 0 || PyList_Append(result.get(), dict.get()) < 0)
        return nullptr;
    }
    return result.release();
  });
}

}  // namespace kestrix::module
