// The two long benchmark demos the parse benchmarks read, each loaded once: the builder's long
// demo (long_builder_demo_path.h: a full packet a minute, well over 64 of them) and the long
// demo of real packets (long_real_demo_path.h).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/long_builder_demo_path.h"
#include "bench/long_real_demo_path.h"
#include "kestrix/parser/testing/recordings.h"

namespace vantora::bench {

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
