/*
 * Turns two protobuf payloads into text entries of a string map. Both functions decode the whole
 * payload before they touch the map, so a decode error returns early and leaves earlier entries as
 * they were. The header function writes its full set of keys on each call, overwriting old values.
 * The info function writes only values that pass a check, so a key from an earlier call stays when
 * the new value is absent or rejected.
 */
#include "kestrix/parser/first_pass/file_header.h"
#include "kestrix/parser/first_pass/message_decode.h"

#include <cmath>

#include "tessel/entity/field/field_value.h"
#include "tessel/proto/messages/demo_messages.h"

namespace kestrix::first_pass {
namespace {

std::string text_of(const std::optional<tessel::proto::wire::ProtoBytes>& v) { return v ? v->str() : std::string(); }
std::string number_of(const std::optional<int32_t>& v) { return std::to_string(v.value_or(0)); }
std::string bool_of(const std::optional<bool>& v) { return v.value_or(false) ? "true" : "false"; }

}  // namespace

Status parse_file_header(HeaderMap& header, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const tessel::proto::CDemoFileHeader m, decode_strict<tessel::proto::CDemoFileHeader>(payload));
  header["demo_file_stamp"] = text_of(m.demo_file_stamp);
  header["demo_version_guid"] = text_of(m.demo_version_guid);
  header["patch_version"] = number_of(m.patch_version);
  header["server_name"] = text_of(m.server_name);
  header["client_name"] = text_of(m.client_name);
  header["map_name"] = text_of(m.map_name);
  header["game_directory"] = text_of(m.game_directory);
  header["fullpackets_version"] = number_of(m.fullpackets_version);
  header["allow_clientside_entities"] = bool_of(m.allow_clientside_entities);
  header["allow_clientside_particles"] = bool_of(m.allow_clientside_particles);
  header["addons"] = text_of(m.addons);
  header["demo_version_name"] = text_of(m.demo_version_name);
  return ok();
}

Status parse_file_info(HeaderMap& header, std::span<const uint8_t> payload) {
  VANTORA_ASSIGN_OR_RETURN(const tessel::proto::CDemoFileInfo m, decode_strict<tessel::proto::CDemoFileInfo>(payload));
  // The finite check keeps NaN and infinity out. Negative zero passes, since -0.0f >= 0.0f holds,
  // and is entered as "-0".
  if (m.playback_time && std::isfinite(*m.playback_time) && *m.playback_time >= 0.0f)
    header["playback_time"] = tessel::entity::float_display(*m.playback_time);
  // Each value is judged by itself: ticks of -1 drop only this key.
  if (m.playback_ticks && *m.playback_ticks >= 0) header["playback_ticks"] = std::to_string(*m.playback_ticks);
  if (m.playback_frames && *m.playback_frames >= 0) header["playback_frames"] = std::to_string(*m.playback_frames);
  return ok();
}

}  // namespace kestrix::first_pass
