// extract_input_report: reads one demo through the demo writer over a discarding sink with
// the InputCommandExtractor plug-in and builds the input-track report.
#pragma once

#include <string>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/input_command/input_track_report.h"

namespace dezi::input_command {

inline constexpr std::string_view kNoButtonTrackMessage = "demo contains no decodable svc_UserCmd button track";

// Fails with "failed to stat {path}" / "failed to open {path}" over the system's error, with
// the demo writer's error unchanged (bad header or frame, undecodable svc_UserCmds), or with
// kNoButtonTrackMessage when no slot produced a button track.
Result<InputTrackReport> extract_input_report(const std::string& path, bool include_evidence);

}  // namespace dezi::input_command
