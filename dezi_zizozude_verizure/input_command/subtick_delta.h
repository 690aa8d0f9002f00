// Applies the subtick list deltas of one delta command to a player's current subtick moves:
// an optional length declaration, then sparse indexed element edits in delta form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessel/proto/messages/user_cmd_full_messages.h"
#include "tessel/proto/wire/proto_bytes.h"
#include "tessel/usercmd/list_delta.h"

namespace dezi::input_command {

using tessel::proto::SubtickMovePb;

// Longest subtick list a payload may declare. The declaring key's field number can reach
// 2^61, so a larger declaration is treated as a malformed payload, never allocated.
inline constexpr uint64_t kMaxSubtickMoves = tessel::usercmd::kMaxListDeltaLength;

// The declared fields of a step, without unknown fields (which would borrow the input).
SubtickMovePb plain_subtick_move(const SubtickMovePb& step);

// Reusable decoder: keeps its scratch buffers between commands.
class SubtickDeltaDecoder {
 public:
  // Edits a copy of `current` with `payloads` in order into `list`, and fills `evidence`
  // with the updated elements in first-update order. False on any malformed payload: a
  // second length declaration, a declaration above kMaxSubtickMoves or not above an index
  // already updated, an element key that is not length-delimited or has no bytes after
  // it, a length past the end, an element that does not merge, or an index not below the
  // list length. `list` and `evidence` are then unspecified; the caller keeps `current`.
  bool decode(std::span<const SubtickMovePb> current, std::span<const tessel::proto::wire::ProtoBytes> payloads,
              std::vector<SubtickMovePb>& list, std::vector<SubtickMovePb>& evidence);

 private:
  tessel::usercmd::ListDelta<SubtickMovePb> delta_;
};

}  // namespace dezi::input_command
