/*
 * Entry points over the wire library's merge, each choosing its standard form for full messages or
 * its delta form, which also accepts reset markers.
 */
#include "kestrix/parser/second_pass/usercmd/delta/delta_merge.h"

#include "tessel/proto/wire/decoder.h"

namespace kestrix::second_pass::usercmd_delta {
namespace {

using tessel::proto::wire::MergeForm;

// Creates the value before looking at the bytes, so it is present afterwards even if the merge
// fails. No bytes means reset, while an empty span changes no component.
template <class M>
bool merge_or_reset(std::optional<M>& value, DeltaBytes bytes) {
  M& target = value ? *value : value.emplace();
  if (!bytes) {
    tessel::proto::wire::fill_whole_default(M::kTable, &target);
    return true;
  }
  return tessel::proto::merge(*bytes, target, MergeForm::Delta);
}

}  // namespace

// A merge adds to what the message holds, so the last payload's commands are cleared first.
bool decode_user_commands(std::span<const uint8_t> payload, CsvcMsgUserCommands& message) {
  message.commands.clear();
  message.unknown_fields.clear();
  return tessel::proto::merge(payload, message, MergeForm::Standard);
}

bool merge(CsgoUserCmdPb& command, std::span<const uint8_t> bytes) {
  return tessel::proto::merge(bytes, command, MergeForm::Standard);
}

bool merge(DeltaCsgoUserCmdPb& command, std::span<const uint8_t> bytes) {
  return tessel::proto::merge(bytes, command, MergeForm::Delta);
}

bool merge_delta_base_cmd(std::optional<DeltaBaseUserCmdPb>& base, DeltaBytes bytes) {
  return merge_or_reset(base, bytes);
}

template <class Nested>
bool merge_nested(std::optional<Nested>& value, DeltaBytes bytes) {
  return merge_or_reset(value, bytes);
}

// The template's body is visible only here, so another nested type needs its own line or callers
// fail to link.
template bool merge_nested(std::optional<CInButtonStatePb>&, DeltaBytes);
template bool merge_nested(std::optional<CMsgQAngle>&, DeltaBytes);
template bool merge_nested(std::optional<CMsgVector>&, DeltaBytes);
template bool merge_nested(std::optional<CsgoInterpolationInfoPb>&, DeltaBytes);
template bool merge_nested(std::optional<CsgoInterpolationInfoPbCl>&, DeltaBytes);

}  // namespace kestrix::second_pass::usercmd_delta
