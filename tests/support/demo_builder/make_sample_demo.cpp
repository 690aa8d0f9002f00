// make_sample_demo <out.dem> [scenario]: writes one of the builder's scenarios as a demo file.
// Scenarios: small (default), deathmatch, layout, layout-without-tables-frame (the sign-on
// create messages the only carrier of the tables before the first full packet), zoo,
// cosmetics, utility, match, killers (the match with a bot, a fall and a suicide), short-stay
// (the match with a few ticks far from every path at its end), long:<bytes>, utility-long:<bytes>.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

int main(int argc, char** argv) {
  using namespace vantora::testing;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_sample_demo <out.dem> [small|deathmatch|layout|layout-without-tables-frame|zoo|cosmetics|utility|match|killers|short-stay|long:<bytes>|utility-long:<bytes>]\n");
    return 2;
  }
  const std::string scenario = argc == 3 ? argv[2] : "small";
  DemoScript script;
  BuildOptions options;
  if (scenario == "small") {
    script = small_match(false);
  } else if (scenario == "deathmatch") {
    script = small_match(true);
  } else if (scenario == "layout" || scenario == "layout-without-tables-frame") {
    script = recording_layout_match();
    options.string_tables_frame = scenario == "layout";
  } else if (scenario == "zoo") {
    script = schema_zoo();
  } else if (scenario == "cosmetics") {
    script = cosmetics_match();
  } else if (scenario == "utility") {
    script = utility_match();
  } else if (scenario == "match") {
    script = full_match();
  } else if (scenario == "killers") {
    script = killers_match();
  } else if (scenario == "short-stay") {
    script = short_stay_match();
  } else if (scenario.rfind("long:", 0) == 0 || scenario.rfind("utility-long:", 0) == 0) {
    const size_t prefix = scenario.find(':') + 1;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(scenario.c_str() + prefix, &end, 10);
    if (end == scenario.c_str() + prefix || *end != '\0') {
      std::fprintf(stderr, "make_sample_demo: bad size in %s\n", scenario.c_str());
      return 2;
    }
    script = prefix == 5 ? long_match(bytes) : long_utility_match(bytes);
    options.track_values = false;
  } else {
    std::fprintf(stderr, "make_sample_demo: unknown scenario %s\n", scenario.c_str());
    return 2;
  }
  auto truth = write_demo_file(script, argv[1], options);
  if (!truth.has_value()) {
    std::fprintf(stderr, "make_sample_demo: %s\n", truth.error().display().c_str());
    return 1;
  }
  std::printf("%s: %llu bytes, %llu frames, last tick %u\n", argv[1], static_cast<unsigned long long>(truth->bytes),
              static_cast<unsigned long long>(truth->frames), truth->last_tick);
  return 0;
}
