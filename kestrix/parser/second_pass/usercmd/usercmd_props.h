// The twenty "usercmd_" props a user command stores on its player's pawn: which command field
// feeds each prop for full and delta commands, the records that carry the input history and
// the sub-tick moves, and the change-detecting store that keeps repeated equal values away
// from the scalar change streams.
#pragma once

#include <cstdint>
#include <span>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/usercmd/delta/user_cmd_messages.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

// Prop ids of the user-command props, by their fields' names (custom props).
namespace UserCmdProp {
inline constexpr uint32_t kViewAngleX = first_pass::custom_prop::kUsercmdViewangleX;  // then Y, Z
inline constexpr uint32_t kForwardMove = first_pass::custom_prop::kUsercmdForwardMove;
inline constexpr uint32_t kImpulse = first_pass::custom_prop::kUsercmdImpulse;
inline constexpr uint32_t kMouseDx = first_pass::custom_prop::kUsercmdMouseDx;
inline constexpr uint32_t kMouseDy = first_pass::custom_prop::kUsercmdMouseDy;
inline constexpr uint32_t kButtonState1 = first_pass::custom_prop::kUsercmdButtonstate1;  // then 2, 3
inline constexpr uint32_t kConsumedServerAngleChanges = first_pass::custom_prop::kUsercmdConsumedServerAngleChanges;
inline constexpr uint32_t kLeftMove = first_pass::custom_prop::kUsercmdLeftMove;
inline constexpr uint32_t kWeaponSelect = first_pass::custom_prop::kUsercmdWeaponSelect;
inline constexpr uint32_t kLeftHandDesired = first_pass::custom_prop::kUsercmdLeftHandDesired;
inline constexpr uint32_t kAttack1StartHistoryIndex = first_pass::custom_prop::kUsercmdAttack1StartHistoryIndex;
inline constexpr uint32_t kAttack2StartHistoryIndex = first_pass::custom_prop::kUsercmdAttack2StartHistoryIndex;
inline constexpr uint32_t kUpMove = first_pass::custom_prop::kUsercmdUpMove;
inline constexpr uint32_t kInputHistory = first_pass::custom_prop::kUsercmdInputHistory;
inline constexpr uint32_t kSubtickMoves = first_pass::custom_prop::kUsercmdSubtickMoves;
inline constexpr uint32_t kClientTick = first_pass::custom_prop::kUsercmdClientTick;
}  // namespace UserCmdProp

// Told every scalar change a user command makes, before the value is stored (the segment's
// scalar change streams listen here when it keeps them).
class ScalarChangeSink {
 public:
  virtual ~ScalarChangeSink() = default;
  virtual void write_scalar(uint32_t entity_index, uint32_t prop_id, const Variant& value) = 0;
};

// Equal for the change check: both Bool with the same truth value, or both U32, I32 or F32
// with the same 32 bits (0.0 and -0.0 differ; a NaN equals a NaN of the same bits). Any other
// kind is never equal.
bool same_scalar_bits(const Variant& a, const Variant& b);

// Stores `value` unless the entity already holds an equal one; a change goes to `sink` (when
// given) first.
void set_prop_if_changed(EntityRecord& entity, ScalarChangeSink* sink, uint32_t prop_id, Variant value);
// Stores `value` without comparison; nothing goes to a sink.
void store_entity_prop(EntityRecord& entity, uint32_t prop_id, Variant value);

// The records of the two list kinds.
SharedList<InputHistory> share_input_history(std::span<const usercmd_delta::CsgoInputHistoryEntryPb> entries);
UserCmdSubtickMove to_subtick_move(const usercmd_delta::CSubtickMoveStep& step);
// The moves converted in order; the process-wide shared empty list when there are none.
SharedList<UserCmdSubtickMove> share_subtick_moves(std::span<const usercmd_delta::CSubtickMoveStep> steps);

// What a command stores besides the fields of its decoded message.
struct UserCmdListValues {
  SharedList<InputHistory> input_history;
  SharedList<UserCmdSubtickMove> subtick_moves;
};

// The props of a full command with a base: every prop but the view angles (without
// `viewangles`), the button states (without `buttons_pb`) and the client tick (when absent);
// absent fields give 0, 0.0, false or -1 (attack indices).
void store_full_command_props(EntityRecord& pawn, ScalarChangeSink* sink, const usercmd_delta::CsgoUserCmdPb& command,
                              UserCmdListValues lists);
// The props of a delta command with a base: the lists and attack indices always (absent
// indices -1), every other prop only when the delta carries it.
void store_delta_command_props(EntityRecord& pawn, ScalarChangeSink* sink,
                               const usercmd_delta::DeltaCsgoUserCmdPb& command, UserCmdListValues lists);

}  // namespace kestrix::second_pass
