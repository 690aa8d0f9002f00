// Decoders of the user-command messages and the delta merges of delta commands: a reset
// marker (a key of wire type 7, no value) sets a field to its zero value, nested messages
// merge into what they hold, list fields carry list-delta elements. Every merge reports only
// success or failure; one that fails may leave what it already changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_messages.h"
#include "tessel/usercmd/list_entry_merge.h"

namespace kestrix::second_pass::usercmd_delta {

// Bytes of a delta merge, or none for "reset" (the wire-type-7 marker on the field).
using DeltaBytes = std::optional<std::span<const uint8_t>>;

// Decodes one CsvcMsgUserCommands into `message`, reusing its command list's capacity.
// Bytes values of the commands borrow from `payload`.
bool decode_user_commands(std::span<const uint8_t> payload, CsvcMsgUserCommands& message);

// A full command in the standard form; markers make it undecodable. Unknown fields are
// skipped, so the history entries and moves never borrow from `bytes`.
bool merge(CsgoUserCmdPb& command, std::span<const uint8_t> bytes);

// A delta command key by key: a key of 2^32 or more, field number 0, wire types 3, 4 and
// 6, a marker on a field without a reset (any field above 13 among them) or a value of the
// wrong wire type fail. Field 1 merges the base (merge_delta_base_cmd), a marker on field 2
// appends one empty list-delta element.
bool merge(DeltaCsgoUserCmdPb& command, std::span<const uint8_t> bytes);

// The base of a delta command, created empty when absent. Reset: buttons and view angles
// reset, forward/left/up move 0.0, impulse, weapon select, mouse dx/dy and consumed server
// angle changes 0; every other field keeps its state. Bytes: buttons_pb and viewangles
// take only wire types 2 and 7; a marker on 18 appends one empty sub-tick element; a
// marker on 13, 15, 16 or above 22 fails.
bool merge_delta_base_cmd(std::optional<DeltaBaseUserCmdPb>& base, DeltaBytes bytes);

// Delta merge of a nested message: CInButtonStatePb, CMsgQAngle, CMsgVector,
// CsgoInterpolationInfoPb or CsgoInterpolationInfoPbCl. An absent value is created with
// every component absent first, so a merge always leaves it present. Reset zeroes every
// component (a vector's w stays); a marker on w fails.
template <class Nested>
bool merge_nested(std::optional<Nested>& value, DeltaBytes bytes);

// Delta merges of one list entry, shared with the input-track tool.
inline bool merge_input_history_entries(CsgoInputHistoryEntryPb& entry, std::span<const uint8_t> bytes) {
  return tessel::usercmd::merge_input_history_entry(entry, bytes);
}
using tessel::usercmd::merge_subtick_move;

}  // namespace kestrix::second_pass::usercmd_delta
