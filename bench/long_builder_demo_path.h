// The builder's long demo that the parse benchmarks read beside the demo of real packets:
// written once into the long-demo cache (VANTORA_BENCH_LONG_DEMO_MB sets its size in MB, 300 by
// default; sizes in millions of bytes).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::bench {

inline std::string long_builder_demo_path() {
  const char* text = std::getenv("VANTORA_BENCH_LONG_DEMO_MB");
  const uint64_t mb = text != nullptr && std::atoi(text) > 0 ? static_cast<uint64_t>(std::atoi(text)) : 300;
  const auto path = std::filesystem::path(VANTORA_LONG_REAL_DEMO_CACHE) / ("builder_long_" + std::to_string(mb) + "mb.dem");
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(path.parent_path());
    vantora::testing::BuildOptions options;
    options.track_values = false;
    auto truth = vantora::testing::write_demo_file(vantora::testing::long_match(mb * 1000000), path.string(), options);
    if (!truth.has_value()) std::fprintf(stderr, "builder demo: %s\n", truth.error().display().c_str());
  }
  return path.string();
}

}  // namespace vantora::bench
