// Mutated demos through the whole parse as parse_events runs it (first pass, one segment and
// parallel segments, combine, purchase flags): every input ends in an output or an error,
// never a crash, hang or bad access.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/field_path.h"
#include "kestrix/parser/thread_pool.h"

namespace {

kestrix::ParseSettings settings(uint8_t mode) {
  kestrix::ParseSettings s;
  s.lookup_table = &kestrix::second_pass::field_path_lookup_table();
  s.wanted_events = {"all"};
  s.wanted_player_props = {"CCSPlayerPawn.m_iHealth"};
  s.parse_entities = true;
  s.second_pass_mode = mode;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kestrix::ThreadPool pool(2);
  static const kestrix::ParseSettings single = settings(0);
  static const kestrix::ParseSettings parallel = settings(1);
  std::vector<uint8_t> demo(data, data + size);
  if (size < 8 || demo[0] != 'P') {
    const uint8_t stamp[16] = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0};
    demo.insert(demo.begin(), stamp, stamp + 16);
  }
  try {
    auto one = kestrix::run_parse(single, demo, pool);
    auto many = kestrix::run_parse(parallel, demo, pool);
    (void)one;
    (void)many;
  } catch (const std::bad_alloc&) {
    // Refused allocations surface as exceptions the module turns into its own.
  }
  return 0;
}
