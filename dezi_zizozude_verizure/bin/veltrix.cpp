// veltrix: repairs a demo whose game rules end in the terminal phase (5 becomes live, 3),
// verified before the output is committed. Prints the repair report as one JSON line.
#include <iostream>

#include "dezi_zizozude_verizure/terminal_phase/terminal_phase_tool.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

int main(int argc, char** argv) {
  const auto args = dezi::tool::arguments(argc, argv);
  return dezi::tool::tool_main(
      dezi::terminal_phase::veltrix_frame(), args, std::cout, std::cerr,
      [](dezi::tool::ParsedArgs&& parsed) { return dezi::terminal_phase::terminal_phase_cli_from_args(parsed); },
      [](dezi::terminal_phase::TerminalPhaseCli cli) {
        return dezi::terminal_phase::run_terminal_phase_tool(cli, std::cout);
      });
}
