// Long demos built from a real recording, for benchmarks that need hundreds of megabytes of
// real packets: a stretch of the recording whose entity slots end as they began is repeated
// with its ticks and user-command numbers moved on, and a full packet of the model at that
// point is put in about once a minute of game time, as match demos have.
#pragma once

#include <cstdint>
#include <string>

#include "tessel/error.h"

namespace vantora::testing {

struct LongRealDemoOptions {
  std::string input;
  std::string output;
  uint64_t target_bytes = 300'000'000;       // repeats until the output is at least this long
  uint32_t full_packet_interval_ticks = 3840;  // one minute at 64 ticks per second
};

struct LongRealDemoSummary {
  uint32_t segment_first_tick = 0;  // ticks of the repeated stretch's first and last frame
  uint32_t segment_last_tick = 0;
  uint32_t repeats = 0;             // copies of the stretch after the recording's own
  uint32_t full_packets = 0;        // the recording's own plus the inserted ones
  uint32_t last_tick = 0;
  uint64_t frames = 0;
  uint64_t bytes = 0;
};

// Builds the long demo. Fails when the recording cannot be read or has no stretch that can
// follow itself.
tessel::Result<LongRealDemoSummary> make_long_real_demo(const LongRealDemoOptions& options);

// The path of a long demo of at least `megabytes` million bytes made from `recording`, kept
// in `cache_dir` and built only when missing or older than the recording. The file appears
// under its name only once complete.
tessel::Result<std::string> cached_long_real_demo(const std::string& recording, const std::string& cache_dir,
                                                  uint64_t megabytes);

}  // namespace vantora::testing
