// Arbitrary bytes, and a real demo with arbitrary bytes spliced in, through the module's
// first pass: it must end in an output or an error, never a crash, hang or bad access.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kestrix/parser/first_pass/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kestrix::ParseSettings settings;
  {
    kestrix::first_pass::FirstPassParser parser(settings);
    (void)parser.run({data, size});
  }
  // With a valid stamp the bytes reach the frame loop and the handlers.
  std::vector<uint8_t> demo = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  demo.insert(demo.end(), data, data + size);
  kestrix::first_pass::FirstPassParser parser(settings);
  auto out = parser.run(demo);
  if (out.has_value() && out->segment_starts.empty()) __builtin_trap();  // 16 is always a start
  return 0;
}
