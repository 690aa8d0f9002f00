// The plenko job: parse one demo with a Targets observer over an inclusive tick range and
// write the change-log report as compact JSON, through a temporary file moved into place.
#pragma once

#include <cstdint>
#include <filesystem>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace dezi::target_report {

struct TargetReportOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  uint32_t start = 0;
  uint32_t end = 0;
};

// Command "dezi-zizozude-verizure" without about text; an unnamed worker.
const tool::ToolFrame& plenko_frame();
TargetReportOptions options_from_args(const tool::ParsedArgs& args);

// Refuses a reversed range or an existing output before the input is opened. The report
// reaches the output name only complete: a failure leaves no file there, and a file that
// appears there meanwhile is never replaced.
Status run_target_report(const TargetReportOptions& options);

}  // namespace dezi::target_report
