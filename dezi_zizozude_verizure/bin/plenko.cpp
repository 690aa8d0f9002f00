// plenko: per-tick report of which pawn each player controller drives over a tick range,
// written as one compact JSON object; nothing goes to standard output.
#include <iostream>

#include "dezi_zizozude_verizure/target_report/target_report.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

int main(int argc, char** argv) {
  const auto args = dezi::tool::arguments(argc, argv);
  return dezi::tool::tool_main(
      dezi::target_report::plenko_frame(), args, std::cout, std::cerr,
      [](dezi::tool::ParsedArgs&& parsed) { return dezi::target_report::options_from_args(parsed); },
      [](dezi::target_report::TargetReportOptions options) {
        return dezi::target_report::run_target_report(options);
      });
}
