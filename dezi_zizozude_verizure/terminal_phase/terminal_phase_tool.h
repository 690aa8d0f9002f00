// The terminal-phase tool's job (veltrix): its command line, process-frame constants and the
// run that repairs the demo and prints the report as one JSON line.
#pragma once

#include <filesystem>
#include <ostream>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace dezi::terminal_phase {

struct TerminalPhaseCli {
  std::filesystem::path input;
  std::filesystem::path output;
};

const tool::ToolFrame& veltrix_frame();
TerminalPhaseCli terminal_phase_cli_from_args(const tool::ParsedArgs& args);
// Nothing reaches `out` unless the repair (or the finding that none is needed) succeeded.
Status run_terminal_phase_tool(const TerminalPhaseCli& cli, std::ostream& out);

}  // namespace dezi::terminal_phase
