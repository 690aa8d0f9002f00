/*
 * Writes the fields of a decoded user command into a pawn's props, where they are stored by prop
 * id. Full and delta commands go through one template, and a flag decides whether an absent field
 * resets its prop or leaves the earlier value standing. Plain scalars are compared with the stored
 * value first, and a change goes to the optional sink before it is stored; buttons and lists are
 * stored unconditionally and bypass the sink. The repeated messages are converted separately into
 * immutable shared lists, which the caller hands over together with the command.
 */
#include "kestrix/parser/second_pass/usercmd/usercmd_props.h"

#include <bit>
#include <memory>
#include <optional>
#include <vector>

#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::second_pass {
namespace {

using usercmd_delta::CMsgQAngle;
using usercmd_delta::CMsgVector;
using usercmd_delta::CsgoInputHistoryEntryPb;
using usercmd_delta::CsgoInterpolationInfoPb;
using usercmd_delta::CSubtickMoveStep;

// An absent message stays absent, but a present one with missing components gets zeros: only x =
// 1.5 gives {1.5, 0, 0}.
template <class Message>
std::optional<Vec3> vector_of(const std::optional<Message>& m) {
  if (!m) return std::nullopt;
  return Vec3{m->x.value_or(0.0f), m->y.value_or(0.0f), m->z.value_or(0.0f)};
}

// Unlike vector_of, this passes the inner fields on as they are, without filling in zeros.
std::optional<InputHistoryInterpolation> interpolation_of(const std::optional<CsgoInterpolationInfoPb>& m) {
  if (!m) return std::nullopt;
  return InputHistoryInterpolation{m->src_tick, m->dst_tick, m->frac};
}

InputHistory to_input_history(const CsgoInputHistoryEntryPb& e) {
  InputHistory h;
  h.view_angles = vector_of(e.view_angles);
  h.render_tick_count = e.render_tick_count;
  h.render_tick_fraction = e.render_tick_fraction;
  h.player_tick_count = e.player_tick_count;
  h.player_tick_fraction = e.player_tick_fraction;
  // Only the fraction is taken from cl_interp, while the other three interpolations keep their
  // ticks too.
  if (e.cl_interp) h.cl_interp_fraction = e.cl_interp->frac;
  h.sv_interp0 = interpolation_of(e.sv_interp0);
  h.sv_interp1 = interpolation_of(e.sv_interp1);
  h.player_interp = interpolation_of(e.player_interp);
  h.frame_number = e.frame_number;
  h.target_ent_index = e.target_ent_index;
  h.shoot_position = vector_of(e.shoot_position);
  h.target_head_pos_check = vector_of(e.target_head_pos_check);
  h.target_abs_pos_check = vector_of(e.target_abs_pos_check);
  h.target_abs_ang_check = vector_of(e.target_abs_ang_check);
  return h;
}

// One shared list of the converted items; the process-wide empty list when there are none.
template <class T, class From, class Convert>
SharedList<T> share_converted(std::span<const From> items, Convert convert) {
  // Commands without items share one list, so no allocation is made for them.
  if (items.empty()) return shared_empty_list<T>();
  std::vector<T> list;
  list.reserve(items.size());
  for (const From& item : items) list.push_back(convert(item));
  return std::make_shared<const std::vector<T>>(std::move(list));
}

// Stores a field of the command: a full command stores every such field (absent gives
// `fallback`), a delta only the fields it carries.
struct FieldStore {
  EntityRecord& pawn;
  // May be null, in which case changes are stored without being reported.
  ScalarChangeSink* sink;
  bool full;

  template <class T, class Make>
  void scalar(uint32_t id, const std::optional<T>& v, T fallback, Make make) const {
    // With a stored forward move of 1.0 and the field absent, a full command stores 0.0 and a
    // delta leaves 1.0.
    if (v) {
      set_prop_if_changed(pawn, sink, id, make(*v));
    } else if (full) {
      set_prop_if_changed(pawn, sink, id, make(fallback));
    }
  }
  void f32(uint32_t id, const std::optional<float>& v) const { scalar(id, v, 0.0f, Variant::f32); }
  void i32(uint32_t id, const std::optional<int32_t>& v) const { scalar(id, v, 0, Variant::i32); }

  void view_angles(const std::optional<CMsgQAngle>& angles) const {
    // Even a full command keeps the old angles when the whole message is absent; the zero fallback
    // covers only missing components of a present message.
    if (!angles) return;
    // The three angle props must have consecutive ids, as must the three button states below.
    f32(UserCmdProp::kViewAngleX, angles->x);
    f32(UserCmdProp::kViewAngleX + 1, angles->y);
    f32(UserCmdProp::kViewAngleX + 2, angles->z);
  }
  void buttons(const std::optional<usercmd_delta::CInButtonStatePb>& b) const {
    if (!b) return;
    const std::optional<uint64_t>* states[3] = {&b->buttonstate1, &b->buttonstate2, &b->buttonstate3};
    for (uint32_t i = 0; i < 3; ++i) {
      // A delta carrying only buttonstate2 writes just kButtonState1 + 1; a full command writes
      // all three, with 0 for the missing ones.
      if (states[i]->has_value() || full) {
        store_entity_prop(pawn, UserCmdProp::kButtonState1 + i, Variant::u64(states[i]->value_or(0)));
      }
    }
  }
};

// Both commands: lists and attack indices first, then the base's fields.
template <class Command>
void store_command_props(EntityRecord& pawn, ScalarChangeSink* sink, const Command& command, UserCmdListValues lists,
                         bool full) {
  const FieldStore store{pawn, sink, full};
  // Both lists replace the stored ones for a delta too, so the caller must pass the complete lists
  // of this command, not just the changes.
  store_entity_prop(pawn, UserCmdProp::kInputHistory,
                    Variant::of<VariantKind::InputHistory>(std::move(lists.input_history)));
  store_entity_prop(pawn, UserCmdProp::kSubtickMoves,
                    Variant::of<VariantKind::UserCmdSubtickMoves>(std::move(lists.subtick_moves)));
  // An absent attack index becomes -1 even in a delta, so an index from an earlier command does
  // not linger.
  set_prop_if_changed(pawn, sink, UserCmdProp::kAttack1StartHistoryIndex,
                      Variant::i32(command.attack1_start_history_index.value_or(-1)));
  set_prop_if_changed(pawn, sink, UserCmdProp::kAttack2StartHistoryIndex,
                      Variant::i32(command.attack2_start_history_index.value_or(-1)));
  store.scalar(UserCmdProp::kLeftHandDesired, command.left_hand_desired, false, Variant::boolean);
  // The base must be present: it is dereferenced without a check.
  const auto& base = *command.base;
  // The client tick has no fallback, so a full command without one keeps the stored tick.
  if (base.client_tick) set_prop_if_changed(pawn, sink, UserCmdProp::kClientTick, Variant::i32(*base.client_tick));
  store.f32(UserCmdProp::kLeftMove, base.leftmove);
  store.f32(UserCmdProp::kForwardMove, base.forwardmove);
  store.f32(UserCmdProp::kUpMove, base.upmove);
  store.i32(UserCmdProp::kImpulse, base.impulse);
  store.i32(UserCmdProp::kMouseDx, base.mousedx);
  store.i32(UserCmdProp::kMouseDy, base.mousedy);
  store.i32(UserCmdProp::kWeaponSelect, base.weaponselect);
  store.scalar(UserCmdProp::kConsumedServerAngleChanges, base.consumed_server_angle_changes, uint32_t{0},
               Variant::u32);
  store.view_angles(base.viewangles);
  store.buttons(base.buttons_pb);
}

}  // namespace

// Floats compare by bit pattern: 0.0 and -0.0 count as different, and a NaN equals itself when the
// bits match. Kinds not listed, such as U64 and lists, always count as different.
bool same_scalar_bits(const Variant& a, const Variant& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case VariantKind::Bool: return a.get<VariantKind::Bool>() == b.get<VariantKind::Bool>();
    case VariantKind::U32: return a.get<VariantKind::U32>() == b.get<VariantKind::U32>();
    case VariantKind::I32: return a.get<VariantKind::I32>() == b.get<VariantKind::I32>();
    case VariantKind::F32:
      return std::bit_cast<uint32_t>(a.get<VariantKind::F32>()) == std::bit_cast<uint32_t>(b.get<VariantKind::F32>());
    default: return false;
  }
}

void set_prop_if_changed(EntityRecord& entity, ScalarChangeSink* sink, uint32_t prop_id, Variant value) {
  const Variant* stored = entity.props.find(prop_id);
  if (stored != nullptr && same_scalar_bits(*stored, value)) return;
  // The sink has to be called before the insert, which moves the value away.
  if (sink != nullptr) sink->write_scalar(entity.entity_index, prop_id, value);
  entity.props.insert(prop_id, std::move(value));
}

// Inserts without comparing or telling a sink, so a caller that needs the change reported must use
// set_prop_if_changed.
void store_entity_prop(EntityRecord& entity, uint32_t prop_id, Variant value) {
  entity.props.insert(prop_id, std::move(value));
}

SharedList<InputHistory> share_input_history(std::span<const CsgoInputHistoryEntryPb> entries) {
  return share_converted<InputHistory>(entries, to_input_history);
}

// Absent step fields become zero or false, so a reader cannot tell them from values sent as zero.
UserCmdSubtickMove to_subtick_move(const CSubtickMoveStep& step) {
  UserCmdSubtickMove m;
  m.when = step.when.value_or(0.0f);
  m.button = step.button.value_or(0);
  m.pressed = step.pressed.value_or(false);
  m.analog_forward = step.analog_forward_delta.value_or(0.0f);
  m.analog_left = step.analog_left_delta.value_or(0.0f);
  m.pitch_delta = step.pitch_delta.value_or(0.0f);
  m.yaw_delta = step.yaw_delta.value_or(0.0f);
  return m;
}

SharedList<UserCmdSubtickMove> share_subtick_moves(std::span<const CSubtickMoveStep> steps) {
  return share_converted<UserCmdSubtickMove>(steps, to_subtick_move);
}

void store_full_command_props(EntityRecord& pawn, ScalarChangeSink* sink, const usercmd_delta::CsgoUserCmdPb& command,
                              UserCmdListValues lists) {
  store_command_props(pawn, sink, command, std::move(lists), true);
}

void store_delta_command_props(EntityRecord& pawn, ScalarChangeSink* sink,
                               const usercmd_delta::DeltaCsgoUserCmdPb& command, UserCmdListValues lists) {
  store_command_props(pawn, sink, command, std::move(lists), false);
}

}  // namespace kestrix::second_pass
