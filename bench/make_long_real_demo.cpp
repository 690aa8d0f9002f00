// make_long_real_demo: writes a long demo made of a real recording's packets.
//   make_long_real_demo --input 14090.dem --output long.dem --megabytes 300
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/long_real_demo/long_real_demo.h"

namespace {

// Exit code 2 stands for bad arguments, and 1 is kept for a demo that could not be made.
int usage() {
  std::fprintf(stderr, "Usage: make_long_real_demo --input <RECORDING> --output <DEMO> [--megabytes <N>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vantora::testing::LongRealDemoOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Every option takes a value, so an argument with nothing after it is an error whatever its
    // name.
    if (i + 1 >= argc) return usage();
    // Steps onto the value here; the loop's own increment then moves to the next option, so i goes
    // 1, 3, 5.
    const char* value = argv[++i];
    if (arg == "--input") {
      options.input = value;
    } else if (arg == "--output") {
      options.output = value;
    } else if (arg == "--megabytes") {
      char* end = nullptr;
      const unsigned long long mb = std::strtoull(value, &end, 10);
      // Refuses text without digits, trailing characters as in "300x", and zero. An overflowing
      // number comes back as the largest value and fails the upper limit, which also keeps the
      // multiplication below at 10^11 or less.
      if (end == value || *end != '\0' || mb == 0 || mb > 100'000) return usage();
      options.target_bytes = mb * 1'000'000;
    } else {
      return usage();
    }
  }
  // Only the two paths are required; without --megabytes, target_bytes keeps the default from
  // LongRealDemoOptions.
  if (options.input.empty() || options.output.empty()) return usage();
  const auto start = std::chrono::steady_clock::now();
  const auto summary = vantora::testing::make_long_real_demo(options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!summary.has_value()) {
    std::fprintf(stderr, "make_long_real_demo: %s\n", summary.error().display().c_str());
    return 1;
  }
  // Results go to stdout as one key=value per line, while errors go to stderr, so a script can
  // read the output directly.
  std::printf("bytes=%llu\nframes=%llu\nlast_tick=%u\nsegment_ticks=%u..%u\nrepeats=%u\nfull_packets=%u\nseconds=%.2f\n",
              static_cast<unsigned long long>(summary->bytes), static_cast<unsigned long long>(summary->frames),
              summary->last_tick, summary->segment_first_tick, summary->segment_last_tick, summary->repeats,
              summary->full_packets, seconds);
  return 0;
}
