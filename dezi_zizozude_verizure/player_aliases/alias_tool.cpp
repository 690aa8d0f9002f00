/*
 * Connects the command line to the alias workflow: the frame declares three required options, the
 * parsed values become an AliasCli, and the run loads the map, rewrites the demo and prints the
 * report.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_tool.h"

#include "dezi_zizozude_verizure/player_aliases/alias_map.h"
#include "dezi_zizozude_verizure/player_aliases/alias_workflow.h"

namespace dezi::player_aliases {

const tool::ToolFrame& morrand_frame() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const tool::ToolFrame frame{
      tool::CommandSpec{"dezi-zizozude-verizure",
                        "Offline CS2 player display aliases; never changes Steam IDs",
                        {tool::required_option("input"), tool::required_option("output"),
                         tool::required_option("config")}},
      tool::WorkerSpec{"morrand", "failed to spawn alias rewrite worker", "alias rewrite worker panicked"}};
  return frame;
}

AliasCli alias_cli_from_args(const tool::ParsedArgs& args) {
  // The values are dereferenced unchecked, so args must come from parsing with all three options
  // present.
  return AliasCli{std::filesystem::path(std::string(*args.value("input"))),
                  std::filesystem::path(std::string(*args.value("output"))),
                  std::filesystem::path(std::string(*args.value("config")))};
}

Status run_alias_tool(const AliasCli& cli, std::ostream& out) {
  VANTORA_ASSIGN_OR_RETURN(const RawAliasMap aliases, load_alias_map(cli.config));
  VANTORA_ASSIGN_OR_RETURN(const AliasReport report, rewrite_player_aliases(cli.input, cli.output, aliases));
  out << alias_report_json(report) << '\n' << std::flush;
  return ok();
}

}  // namespace dezi::player_aliases
