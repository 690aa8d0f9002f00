// The job of the input-track tool: extract the report, write it to its file through a
// temporary file moved into place, and print the five-line summary.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/input_command/input_track_report.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace dezi::input_command {

struct InputTrackToolOptions {
  std::string input;
  std::string output;
  bool include_evidence = false;
};

// Command line and worker of `quillet`.
const tool::ToolFrame& quillet_frame();
InputTrackToolOptions options_from_args(const tool::ParsedArgs& args);

// Writes `contents` as the file `output`: missing parent folders are created, the bytes go
// to a temporary file beside it that then replaces any existing file, so a failure never
// leaves a partial report. Refuses an output that is the input file itself (same device and
// inode), which replacing would destroy.
Status write_report_file(const std::string& input, const std::string& output, std::string_view contents);

// The five summary lines, each ending in a line break; `output` as given on the command line.
std::string input_track_summary(const InputTrackReport& report, std::string_view output);

// The whole job; the summary goes to `out` only after the report file is in place.
Status run_input_track_tool(const InputTrackToolOptions& options, std::ostream& out);

}  // namespace dezi::input_command
