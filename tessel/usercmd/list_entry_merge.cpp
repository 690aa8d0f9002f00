/*
 * Both functions forward to the proto::merge overload for their message type, always in delta
 * form, and return its success flag unchanged.
 */
#include "tessel/usercmd/list_entry_merge.h"

#include "tessel/proto/wire/decoder.h"

namespace tessel::usercmd {

bool merge_subtick_move(proto::CSubtickMoveStep& move, std::span<const uint8_t> payload) {
  return proto::merge(payload, move, proto::wire::MergeForm::Delta);
}

bool merge_input_history_entry(proto::CSGOInputHistoryEntryPb& entry, std::span<const uint8_t> payload) {
  return proto::merge(payload, entry, proto::wire::MergeForm::Delta);
}

}  // namespace tessel::usercmd
