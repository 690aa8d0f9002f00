// Delta merges of one list entry: the payload of a list-delta entry, in delta form
// (wire-type-7 markers allowed), merged into the entry it edits.
#pragma once

#include <cstdint>
#include <span>

#include "tessel/proto/messages/user_cmd_messages.h"

namespace tessel::usercmd {

// Each merge reads keys by the delta rules: a key of 2^32 or more, field number 0, wire
// types 3, 4 and 6, a value past the end, or a declared field with another wire type fail;
// a marker sets a field to its zero value (a present 0, not absent) and fails on a field
// that has none. Present fields overwrite, absent ones stay, unknown ones are skipped and
// not kept, so the entry never borrows from `payload`. A failed merge may have changed the
// entry partly: merge into a copy that is dropped on failure.
bool merge_subtick_move(proto::CSubtickMoveStep& move, std::span<const uint8_t> payload);

// Nested messages (view angles, interpolation infos, vectors) merge into the entry's
// existing values; a marker on one resets it (a vector's w stays).
bool merge_input_history_entry(proto::CSGOInputHistoryEntryPb& entry, std::span<const uint8_t> payload);

}  // namespace tessel::usercmd
