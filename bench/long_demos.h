// The two long benchmark demos the parse benchmarks read: the builder's long demo, written
// once into the build folder (VANTORA_BENCH_LONG_DEMO_MB sets its size in MB, 300 by
// default: a full packet a minute, well over 64 of them), and the long demo of real packets
// (long_real_demo_path.h), each loaded once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/long_real_demo_path.h"
#include "kestrix/parser/testing/recordings.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::bench {

inline const std::string& long_builder_demo_path() {
  static const std::string path = [] {
    const char* text = std::getenv("VANTORA_BENCH_LONG_DEMO_MB");
    const uint64_t mb = text != nullptr && std::atoi(text) > 0 ? static_cast<uint64_t>(std::atoi(text)) : 300;
    const auto file = std::filesystem::path(VANTORA_LONG_REAL_DEMO_CACHE) / ("builder_long_" + std::to_string(mb) + "mb.dem");
    if (!std::filesystem::exists(file)) {
      std::filesystem::create_directories(file.parent_path());
      vantora::testing::BuildOptions options;
      options.track_values = false;
      auto truth = vantora::testing::write_demo_file(vantora::testing::long_match(mb * 1000000), file.string(), options);
      if (!truth.has_value()) std::fprintf(stderr, "builder demo: %s\n", truth.error().display().c_str());
    }
    return file.string();
  }();
  return path;
}

struct LongDemo {
  std::string label;
  std::vector<uint8_t> bytes;
};

// The real-packet demo (when the recording is there), then the builder's.
inline const std::vector<LongDemo>& long_demos() {
  static const std::vector<LongDemo> all = [] {
    std::vector<LongDemo> v;
    if (const std::string& real = long_real_demo_path(); !real.empty())
      v.push_back({"real packets", kestrix::testing::read_file(real)});
    v.push_back({"builder", kestrix::testing::read_file(long_builder_demo_path())});
    return v;
  }();
  return all;
}

}  // namespace vantora::bench
