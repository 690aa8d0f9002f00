// quillet: extracts every player's input tracks of one demo into a JSON report file and
// prints a five-line summary.
#include <iostream>

#include "dezi_zizozude_verizure/input_command/input_track_tool.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

int main(int argc, char** argv) {
  namespace ic = dezi::input_command;
  const auto args = dezi::tool::arguments(argc, argv);
  return dezi::tool::tool_main(
      ic::quillet_frame(), args, std::cout, std::cerr,
      [](dezi::tool::ParsedArgs&& parsed) { return ic::options_from_args(parsed); },
      [](ic::InputTrackToolOptions options) { return ic::run_input_track_tool(options, std::cout); });
}
