// The alias tool's job (morrand): its command line, process-frame constants and the run that
// reads the alias map, rewrites the demo and prints the report as one JSON line.
#pragma once

#include <filesystem>
#include <ostream>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace dezi::player_aliases {

struct AliasCli {
  std::filesystem::path input;
  std::filesystem::path output;
  std::filesystem::path config;
};

const tool::ToolFrame& morrand_frame();
AliasCli alias_cli_from_args(const tool::ParsedArgs& args);
// Nothing reaches `out` unless the whole rewrite succeeded.
Status run_alias_tool(const AliasCli& cli, std::ostream& out);

}  // namespace dezi::player_aliases
