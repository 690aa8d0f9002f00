// The tick columns of the two user-command list kinds as interpreter lists: per row a list of
// input-history dicts, or of sub-tick move dicts (made through JSON, one json.loads per
// column). A row without entries is an empty list. Each returns a new reference, or null
// with the interpreter's error set.
#pragma once

#include <Python.h>

#include <span>
#include <string>

#include "kestrix/parser/second_pass/variant.h"

namespace kestrix::module {

// Dict keys, in order: "x", "y", "z" (the view angles; all three None without them),
// "render_tick_count", "render_tick_fraction", "player_tick_count", "player_tick_fraction".
PyObject* input_history_column(std::span<const second_pass::SharedList<second_pass::InputHistory>> rows);

// The column as one compact JSON text: an array with one array of move objects per row, keys
// sorted ("analog_forward", "analog_left", "button", "pitch_delta", "pressed", "when",
// "yaw_delta"), floats widened to 64 bits (not finite: null), "button" the full u64.
std::string subtick_moves_json(std::span<const second_pass::SharedList<second_pass::UserCmdSubtickMove>> rows);
PyObject* subtick_moves_column(std::span<const second_pass::SharedList<second_pass::UserCmdSubtickMove>> rows);

}  // namespace kestrix::module
