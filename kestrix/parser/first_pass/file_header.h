// The demo's two descriptive frames as entries of the header map: the file header (twelve
// keys, always) and the file info (playback time, ticks and frames, when valid).
#pragma once

#include <map>
#include <span>
#include <string>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::first_pass {

using HeaderMap = std::map<std::string, std::string>;

// Decodes a CDemoFileHeader (strict UTF-8) and enters "demo_file_stamp", "patch_version",
// "server_name", "client_name", "map_name", "game_directory", "fullpackets_version",
// "allow_clientside_entities", "allow_clientside_particles", "addons", "demo_version_name"
// and "demo_version_guid" (absent texts "", numbers "0", booleans "false"). On a decode
// failure (MalformedMessage) the map is untouched.
Status parse_file_header(HeaderMap& header, std::span<const uint8_t> payload);
// Decodes a CDemoFileInfo with its nested messages and enters "playback_time" (zero or a
// positive finite value), "playback_ticks" and "playback_frames" (when not negative).
Status parse_file_info(HeaderMap& header, std::span<const uint8_t> payload);

}  // namespace kestrix::first_pass
