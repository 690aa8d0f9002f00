// Mutated demos through the whole parse as parse_events runs it (first pass, one segment and
// parallel segments, combine, purchase flags): every input ends in an output or an error,
// never a crash, hang or bad access.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "kestrix/parser/thread_pool.h"
#include "fuzz/stamped_demo.h"

namespace {

kestrix::ParseSettings settings(kestrix::SecondPassMode mode) {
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
  static const kestrix::ParseSettings single = settings(kestrix::SecondPassMode::Single);
  static const kestrix::ParseSettings parallel = settings(kestrix::SecondPassMode::Parallel);
  const std::vector<uint8_t> demo = vantora::fuzz::stamped_demo(data, size);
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
