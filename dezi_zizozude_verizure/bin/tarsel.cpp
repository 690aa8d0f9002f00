// tarsel: offline, fail-closed rewrite of a demo's active sky material handle. The job runs
// on the tool frame's worker; the eight report lines go to standard output on success.
#include <iostream>

#include "dezi_zizozude_verizure/sky_handle/sky_handle_options.h"
#include "dezi_zizozude_verizure/sky_handle/sky_handle_workflow.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace {

dezi::Status run(dezi::sky_handle::SkyHandleOptions options) {
  VANTORA_ASSIGN_OR_RETURN(const std::string report, dezi::sky_handle::run_sky_handle_rewrite(options));
  std::cout << report << std::flush;
  return dezi::ok();
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = dezi::tool::arguments(argc, argv);
  return dezi::tool::tool_main(
      dezi::sky_handle::tarsel_frame(), args, std::cout, std::cerr,
      [](dezi::tool::ParsedArgs&& parsed) { return dezi::sky_handle::options_from_args(parsed); }, run);
}
