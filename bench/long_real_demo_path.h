// The long demo of real packets that the benchmarks read: built once from 14090.dem into the
// build folder (VANTORA_BENCH_LONG_REAL_DEMO_MB sets its size in MB, 300 by default).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/long_real_demo/long_real_demo.h"

namespace vantora::bench {

// Empty when the recording is absent or the build fails (the reason goes to stderr).
inline const std::string& long_real_demo_path() {
  static const std::string path = [] {
    const std::string recording = std::string(VANTORA_DEMO_DIR) + "/14090.dem";
    if (!std::filesystem::exists(recording)) return std::string();
    const char* mb = std::getenv("VANTORA_BENCH_LONG_REAL_DEMO_MB");
    const uint64_t megabytes = mb != nullptr && std::atoi(mb) > 0 ? static_cast<uint64_t>(std::atoi(mb)) : 300;
    auto built = vantora::testing::cached_long_real_demo(recording, VANTORA_LONG_REAL_DEMO_CACHE, megabytes);
    if (!built.has_value()) {
      std::fprintf(stderr, "long real demo: %s\n", built.error().display().c_str());
      return std::string();
    }
    std::fprintf(stderr, "long real demo: %s\n", built->c_str());
    return *built;
  }();
  return path;
}

}  // namespace vantora::bench
