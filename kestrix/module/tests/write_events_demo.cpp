// write_events_demo <out.dem>: writes the builder's events match (voice, end-of-match items,
// purchases and a sale, chat, ranks, drops, bullets) for the module's Python tests.
#include <cstdio>

#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_events_demo <out.dem>\n");
    return 2;
  }
  auto truth = vantora::testing::write_demo_file(vantora::testing::events_match(), argv[1]);
  if (!truth.has_value()) {
    std::fprintf(stderr, "write_events_demo: %s\n", truth.error().display().c_str());
    return 1;
  }
  return 0;
}
