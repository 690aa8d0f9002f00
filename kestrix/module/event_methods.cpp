// parse_event and parse_events: the game events of a demo as dictionaries of columns, one
// list per field name with the field's values over the rows, keys in ascending byte order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrix/module/arguments.h"
#include "kestrix/module/conversions.h"
#include "kestrix/module/exception.h"
#include "kestrix/module/methods.h"
#include "kestrix/module/parse_call.h"
#include "kestrix/parser/first_pass/prop_names.h"

namespace kestrix::module {
namespace {

using second_pass::EventRow;
using second_pass::Variant;

constexpr ArgumentSpec kEventArguments[] = {
    {"event_name", false, true},
    {"player", true, false},
    {"other", true, false},
};

// The values of each field name over the rows, in walking order.
struct FieldGroups {
  std::vector<std::string_view> names;
  std::vector<std::vector<const Variant*>> values;
  std::unordered_map<std::string_view, size_t> index;
  // The column of each field position in the last row: rows of one event mostly list the
  // same fields in the same order, so a name comparison finds the column without a lookup.
  std::vector<size_t> last_layout;
  size_t expected_rows = 0;  // the rows to come: a new column is made that long at once

  void add(const EventRow& row) {
    if (last_layout.size() < row.fields.size()) last_layout.resize(row.fields.size(), SIZE_MAX);
    for (size_t j = 0; j < row.fields.size(); ++j) {
      const auto& field = row.fields[j];
      size_t column = last_layout[j];
      if (column == SIZE_MAX || names[column] != field.name) {
        auto [slot, inserted] = index.try_emplace(field.name, names.size());
        if (inserted) {
          names.push_back(field.name);
          values.emplace_back().reserve(expected_rows);
        }
        column = last_layout[j] = slot->second;
      }
      values[column].push_back(field.value ? &*field.value : nullptr);
    }
  }
  size_t largest() const {
    size_t most = 0;
    for (const auto& v : values) most = std::max(most, v.size());
    return most;
  }
};

// The text a failed column conversion raises.
std::string conversion_failure_text(const DemoParserError& error) { return "ValueError: " + error.display(); }

// What columns_dict does when a column's values are of two kinds.
enum class OnMixedKinds : bool { Raise, EmptyList };

// The dictionary of one event's columns, keys sorted by bytes; null with an error raised.
// A column whose values are of two kinds raises, or makes the result an empty list.
PyObject* columns_dict(const FieldGroups& groups, OnMixedKinds on_mixed) {
  std::vector<NamedColumn> columns;
  columns.reserve(groups.names.size());
  for (size_t i = 0; i < groups.names.size(); ++i) {
    Result<PyRef> list = event_column_to_list(groups.values[i], groups.names[i]);
    if (!list.has_value()) {
      if (on_mixed == OnMixedKinds::EmptyList) return PyList_New(0);
      return raise_demo_parser_exception(conversion_failure_text(list.error()));
    }
    if (!*list) return nullptr;
    columns.emplace_back(std::string(groups.names[i]), std::move(list).value());
  }
  std::vector<std::string_view> order = groups.names;
  std::sort(order.begin(), order.end());
  return build_ordered_dict(std::move(columns), order);
}

// Arguments and settings shared by both methods; false with an error raised.
bool event_settings(DemoParserObject& parser, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    const char* function, bool single_name, ParseSettings& settings) {
  PyObject* slots[3];
  if (!bind_arguments(function, kEventArguments, args, nargs, kwnames, slots)) return false;
  std::vector<std::string> events;
  if (single_name) {
    std::optional<std::string> name = extract_text(slots[0], "event_name");
    if (!name) return false;
    events.push_back(std::move(*name));
  } else if (!extract_text_list(slots[0], "event_name", events)) {
    return false;
  }
  std::vector<std::string> player;
  std::vector<std::string> other;
  if (!extract_text_list(slots[1], "player", player) || !extract_text_list(slots[2], "other", other)) return false;

  settings = base_settings(parser);
  settings.wanted_events = std::move(events);
  settings.wanted_player_props = first_pass::resolve_wanted_prop_names(player).value();
  settings.wanted_other_props = first_pass::resolve_wanted_prop_names(other).value();
  for (size_t i = 0; i < player.size(); ++i) settings.real_name_to_user_name[settings.wanted_player_props[i]] = player[i];
  for (size_t i = 0; i < other.size(); ++i) settings.real_name_to_user_name[settings.wanted_other_props[i]] = other[i];
  settings.parse_entities = true;
  settings.option_6 = true;
  return true;
}

// The parse of either method; nothing with an error raised.
std::optional<ParseOutput> run_event_parse(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames, const char* function, bool single_name) {
  DemoParserObject& parser = *as_demo_parser(self);
  ParseSettings settings;
  if (!event_settings(parser, args, nargs, kwnames, function, single_name, settings)) return std::nullopt;
  return run_timed_parse(parser, settings);
}

}  // namespace

PyObject* method_parse_event(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::optional<ParseOutput> output = run_event_parse(self, args, nargs, kwnames, "parse_event", true);
    if (!output) return nullptr;
    FieldGroups groups;
    groups.expected_rows = output->events.size();
    for (const EventRow& row : output->events) groups.add(row);
    if (groups.largest() == 0) return PyList_New(0);
    return columns_dict(groups, OnMixedKinds::EmptyList);
  });
}

PyObject* method_parse_events(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    std::optional<ParseOutput> output = run_event_parse(self, args, nargs, kwnames, "parse_events", false);
    if (!output) return nullptr;
    // Events grouped by name, in the order their names first appear.
    std::vector<std::string_view> names;
    std::vector<FieldGroups> groups;
    std::unordered_map<std::string_view, size_t> index;
    std::vector<uint32_t> group_of_row;
    group_of_row.reserve(output->events.size());
    size_t last = SIZE_MAX;  // the group of the previous row: events of one name come in runs
    for (const EventRow& row : output->events) {
      if (last == SIZE_MAX || names[last] != row.name) {
        auto [slot, inserted] = index.try_emplace(row.name, names.size());
        if (inserted) {
          names.push_back(row.name);
          groups.emplace_back();
        }
        last = slot->second;
      }
      group_of_row.push_back(static_cast<uint32_t>(last));
      ++groups[last].expected_rows;
    }
    for (size_t r = 0; r < output->events.size(); ++r) groups[group_of_row[r]].add(output->events[r]);
    PyRef result(PyList_New(0));
    if (!result) return nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
      PyRef dict(columns_dict(groups[i], OnMixedKinds::Raise));
      if (!dict) return nullptr;
      PyRef name(text_object(names[i]));
      if (!name) return nullptr;
      PyRef pair(PyTuple_Pack(2, name.get(), dict.get()));
      if (!pair || PyList_Append(result.get(), pair.get()) < 0) return nullptr;
    }
    return result.release();
  });
}

}  // namespace kestrix::module
