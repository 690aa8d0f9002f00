// morrand: gives chosen players new display names in a demo, offline; never changes Steam IDs.
// Prints the alias report as one JSON line.
#include <iostream>

#include "dezi_zizozude_verizure/player_aliases/alias_tool.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

int main(int argc, char** argv) {
  const auto args = dezi::tool::arguments(argc, argv);
  return dezi::tool::tool_main(
      dezi::player_aliases::morrand_frame(), args, std::cout, std::cerr,
      [](dezi::tool::ParsedArgs&& parsed) { return dezi::player_aliases::alias_cli_from_args(parsed); },
      [](dezi::player_aliases::AliasCli cli) { return dezi::player_aliases::run_alias_tool(cli, std::cout); });
}
