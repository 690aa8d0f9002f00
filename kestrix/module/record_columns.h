// The columns of the four record kinds as interpreter lists, one element per row: stickers
// and input history as lists of dicts built directly, weapon cosmetics and sub-tick moves
// through one JSON text and one json.loads per column. A row without records (an empty or
// null list) is an empty list. Each returns a new reference, or null with the interpreter's
// error set: a failed JSON writer raises the module's exception with its text, a failed
// json import or json.loads its own error.
#pragma once

#include <Python.h>

#include <span>

#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::module {

// Sticker dict keys, in order: "id", "name", "wear", "x", "y".
PyObject* sticker_column(std::span<const second_pass::SharedList<second_pass::Sticker>> rows);

// Per row the array that cosmetics_to_json makes of its weapons.
PyObject* weapon_cosmetics_column(std::span<const second_pass::SharedList<second_pass::InventoryWeaponCosmetic>> rows);

// Dict keys, in order: "x", "y", "z" (the view angles; all three None without them),
// "render_tick_count", "render_tick_fraction", "player_tick_count", "player_tick_fraction".
PyObject* input_history_column(std::span<const second_pass::SharedList<second_pass::InputHistory>> rows);

// Dict keys sorted ("analog_forward", "analog_left", "button", "pitch_delta", "pressed",
// "when", "yaw_delta"), floats widened to 64 bits (not finite: None), "button" the full u64.
PyObject* subtick_moves_column(std::span<const second_pass::SharedList<second_pass::UserCmdSubtickMove>> rows);

}  // namespace kestrix::module
