/*
 * Builds the interpreter lists for the two user-command list columns, along two routes. Input
 * history is built directly, with new_list nested: once over the rows and once over the entries of
 * a row. Sub-tick moves are first written as one JSON text for the whole column and then loaded in
 * a single call. Both keep one element per row, so a null row still yields an empty list.
 */
#include "kestrix/module/usercmd_columns.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "kestrix/module/conversions.h"
#include "kestrix/module/py_ref.h"

namespace kestrix::module {
namespace {

using second_pass::InputHistory;
using second_pass::UserCmdSubtickMove;

PyObject* optional_float(std::optional<float> value) {
  if (!value) Py_RETURN_NONE;
  return PyFloat_FromDouble(static_cast<double>(*value));
}

PyObject* history_dict(const InputHistory& h) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  const auto& angles = h.view_angles;
  // Holding the three values in owning references releases them on each return path. A failed
  // creation is a null entry, which the loop below catches with the error still set.
  const std::pair<const char*, PyRef> items[] = {
      {"x", PyRef(optional_float(angles ? std::optional((*angles)[0]) : std::nullopt))},
      {"y", PyRef(optional_float(angles ? std::optional((*angles)[1]) : std::nullopt))},
      {"z", PyRef(optional_float(angles ? std::optional((*angles)[2]) : std::nullopt))},
  };
  for (const auto& [key, value] : items) {
    // PyDict_SetItemString takes its own reference, so the array's references are still dropped at
    // the end.
    if (!value || PyDict_SetItemString(dict.get(), key, value.get()) < 0) return nullptr;
  }
  if (!set_item_optional_int(dict.get(), "render_tick_count", h.render_tick_count) ||
      !set_item_optional_float(dict.get(), "render_tick_fraction", h.render_tick_fraction) ||
      !set_item_optional_int(dict.get(), "player_tick_count", h.player_tick_count) ||
      !set_item_optional_float(dict.get(), "player_tick_fraction", h.player_tick_fraction)) {
    return nullptr;
  }
  return dict.release();
}

template <typename Items, typename Make>
PyObject* new_list(const Items& items, Make make) {
  // The slots start out null, so a list dropped halfway through is still released correctly.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& element : items) {
    PyObject* item = make(element);
    if (item == nullptr) return nullptr;
    // Takes over the reference to the item, which is why it is not wrapped or released here.
    PyList_SET_ITEM(list.get(), i++, item);
  }
  return list.release();
}

nlohmann::json json_float(float value) {
  // JSON has no form for NaN or infinity; the null becomes None after loading.
  if (!std::isfinite(value)) return nullptr;
  // Widening keeps the exact 32-bit value, so 0.1f comes out as 0.10000000149011612.
  return static_cast<double>(value);
}

}  // namespace

PyObject* input_history_column(std::span<const second_pass::SharedList<InputHistory>> rows) {
  return new_list(rows, [](const second_pass::SharedList<InputHistory>& row) {
    if (!row) return PyList_New(0);
    return new_list(*row, history_dict);
  });
}

std::string subtick_moves_json(std::span<const second_pass::SharedList<UserCmdSubtickMove>> rows) {
  nlohmann::json column = nlohmann::json::array();
  for (const auto& row : rows) {
    nlohmann::json moves = nlohmann::json::array();
    if (row) {
      for (const UserCmdSubtickMove& m : *row) {
        // A braced list of pairs that each start with a string becomes a JSON object. Its keys are
        // stored sorted, whatever order they are written in here.
        moves.push_back({{"analog_forward", json_float(m.analog_forward)},
                         {"analog_left", json_float(m.analog_left)},
                         {"button", m.button},
                         {"pitch_delta", json_float(m.pitch_delta)},
                         {"pressed", m.pressed},
                         {"when", json_float(m.when)},
                         {"yaw_delta", json_float(m.yaw_delta)}});
      }
    }
    column.push_back(std::move(moves));
  }
  return column.dump();
}

PyObject* subtick_moves_column(std::span<const second_pass::SharedList<UserCmdSubtickMove>> rows) {
  PyRef json_module(PyImport_ImportModule("json"));
  if (!json_module) return nullptr;
  return json_loads(json_module.get(), subtick_moves_json(rows));
}

}  // namespace kestrix::module
