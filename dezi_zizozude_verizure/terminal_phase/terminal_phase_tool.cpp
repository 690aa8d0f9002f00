/*
 * Connects the command line to the repair: parsed options become two paths, and a successful
 * report goes to the stream as one line.
 */
#include "dezi_zizozude_verizure/terminal_phase/terminal_phase_tool.h"

#include "dezi_zizozude_verizure/terminal_phase/terminal_phase_repair.h"

namespace dezi::terminal_phase {

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid.
const tool::ToolFrame& veltrix_frame() {
  static const tool::ToolFrame frame{
      tool::CommandSpec{"dezi-zizozude-verizure",
                        "Offline verified suppression of the CS2 rules-state terminal phase",
                        {tool::required_option("input"), tool::required_option("output")}},
      tool::WorkerSpec{"veltrix", "failed to start terminal-phase worker", "terminal-phase worker panicked"}};
  return frame;
}

// Both values are dereferenced without a check, so args must come from a parse that enforced the
// required options.
TerminalPhaseCli terminal_phase_cli_from_args(const tool::ParsedArgs& args) {
  return TerminalPhaseCli{std::filesystem::path(std::string(*args.value("input"))),
                          std::filesystem::path(std::string(*args.value("output")))};
}

Status run_terminal_phase_tool(const TerminalPhaseCli& cli, std::ostream& out) {
  // A failure returns here, ahead of the output.
  VANTORA_ASSIGN_OR_RETURN(const TerminalPhaseReport report, repair_terminal_phase(cli.input, cli.output));
  out << terminal_phase_report_json(report) << '\n' << std::flush;
  return ok();
}

}  // namespace dezi::terminal_phase
