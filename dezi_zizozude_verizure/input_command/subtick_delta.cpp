/*
 * Decodes subtick edits by handing a copied list to the shared list-delta code, with
 * merge_subtick_move as the step for one element, and then copies the pending entries out as
 * evidence.
 */
#include "dezi_zizozude_verizure/input_command/subtick_delta.h"

#include "tessel/usercmd/list_entry_merge.h"

namespace dezi::input_command {

SubtickMovePb plain_subtick_move(const SubtickMovePb& step) {
  SubtickMovePb out;
  out.button = step.button;
  out.pressed = step.pressed;
  out.when = step.when;
  out.analog_forward_delta = step.analog_forward_delta;
  out.analog_left_delta = step.analog_left_delta;
  out.pitch_delta = step.pitch_delta;
  out.yaw_delta = step.yaw_delta;
  return out;
}

bool SubtickDeltaDecoder::decode(std::span<const SubtickMovePb> current,
                                 std::span<const tessel::proto::wire::ProtoBytes> payloads,
                                 std::vector<SubtickMovePb>& list, std::vector<SubtickMovePb>& evidence) {
  // Because of this assign, `current` must not be a view into `list` itself.
  list.assign(current.begin(), current.end());
  evidence.clear();
  // On failure `list` may already be partly edited, while `evidence` has been emptied.
  if (!delta_.apply(list, payloads, &tessel::usercmd::merge_subtick_move)) return false;
  evidence.reserve(delta_.pending().size());
  for (const auto& updated : delta_.pending()) evidence.push_back(updated.entry);
  return true;
}

}  // namespace dezi::input_command
