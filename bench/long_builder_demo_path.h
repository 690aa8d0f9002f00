// The builder demos the parse benchmarks read, written once into the long-demo cache; among
// them the long demo beside the demo of real packets (VANTORA_BENCH_LONG_DEMO_MB sets its size
// in MB, 300 by default; sizes in millions of bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::bench {

// The path of a builder demo of `scenario(bytes)`, written once into the long-demo cache as
// "<name>_<mb>mb.dem": `mb` from the environment variable `size_variable`, else `default_mb`.
template <typename Scenario>
std::string cached_builder_demo_path(const char* size_variable, uint64_t default_mb, const std::string& name,
                                     Scenario scenario) {
  const char* text = std::getenv(size_variable);
  const uint64_t mb = text != nullptr && std::atoi(text) > 0 ? static_cast<uint64_t>(std::atoi(text)) : default_mb;
  const auto path = std::filesystem::path(VANTORA_LONG_REAL_DEMO_CACHE) / (name + "_" + std::to_string(mb) + "mb.dem");
  if (!std::filesystem::exists(path)) {
    std::filesystem::create_directories(path.parent_path());
    vantora::testing::BuildOptions options;
    options.track_values = false;
    auto truth = vantora::testing::write_demo_file(scenario(mb * 1000000), path.string(), options);
    if (!truth.has_value()) std::fprintf(stderr, "%s demo: %s\n", name.c_str(), truth.error().display().c_str());
  }
  return path.string();
}

inline std::string long_builder_demo_path() {
  return cached_builder_demo_path("VANTORA_BENCH_LONG_DEMO_MB", 300, "builder_long",
                                  [](uint64_t bytes) { return vantora::testing::long_match(bytes); });
}

}  // namespace vantora::bench
