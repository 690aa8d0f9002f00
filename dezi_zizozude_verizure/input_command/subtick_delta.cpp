#include "dezi_zizozude_verizure/input_command/subtick_delta.h"

#include <algorithm>

#include "dezi_zizozude_verizure/input_command/user_cmd_sanitizer.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/wire_reader.h"

namespace dezi::input_command {
namespace {

using tessel::proto::wire::WireReader;

template <typename T>
void overwrite(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

}  // namespace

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
  list.assign(current.begin(), current.end());
  updated_.clear();
  evidence.clear();
  bool declared = false;
  for (const auto& payload : payloads) {
    if (!apply_payload(payload.bytes(), declared, list)) return false;
  }
  evidence.reserve(updated_.size());
  for (const uint32_t index : updated_) evidence.push_back(list[index]);
  return true;
}

bool SubtickDeltaDecoder::apply_payload(std::span<const uint8_t> payload, bool& declared,
                                        std::vector<SubtickMovePb>& list) {
  if (payload.empty()) return true;
  WireReader r(payload);
  {
    // A wire-type-7 key at the very start declares the list's new length.
    WireReader peek(payload);
    const uint64_t key = peek.read_varint();
    if (peek.ok() && (key & 7) == 7) {
      if (declared) return false;
      declared = true;
      const uint64_t length = key >> 3;
      if (length > kMaxSubtickMoves) return false;
      list.resize(static_cast<size_t>(length));
      r = peek;
    }
  }
  while (!r.at_end()) {
    const uint64_t key = r.read_varint();
    if (!r.ok() || (key & 7) != 2 || r.at_end()) return false;
    const std::span<const uint8_t> bytes = r.read_length_delimited();
    if (!r.ok()) return false;
    sanitized_.clear();
    if (!sanitize_delta_message(bytes, DeltaLevel::SubtickMove, sanitized_)) return false;
    if (!tessel::proto::decode(std::span<const uint8_t>(sanitized_), element_).has_value()) return false;
    const uint64_t index = key >> 3;
    if (index >= list.size()) return false;
    SubtickMovePb& target = list[static_cast<size_t>(index)];
    overwrite(target.button, element_.button);
    overwrite(target.pressed, element_.pressed);
    overwrite(target.when, element_.when);
    overwrite(target.analog_forward_delta, element_.analog_forward_delta);
    overwrite(target.analog_left_delta, element_.analog_left_delta);
    overwrite(target.pitch_delta, element_.pitch_delta);
    overwrite(target.yaw_delta, element_.yaw_delta);
    const auto idx = static_cast<uint32_t>(index);
    if (std::find(updated_.begin(), updated_.end(), idx) == updated_.end()) updated_.push_back(idx);
  }
  return true;
}

}  // namespace dezi::input_command
