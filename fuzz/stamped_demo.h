// The demo bytes the parse fuzzers hand to the driver: the input as it is when it already
// looks like a demo (at least 8 bytes, 'P' first), otherwise behind a 16-byte header stamp
// so that mutations get past the header check into the frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantora::fuzz {

inline std::vector<uint8_t> stamped_demo(const uint8_t* data, size_t size) {
  std::vector<uint8_t> demo(data, data + size);
  if (size < 8 || demo[0] != 'P') {
    const uint8_t stamp[16] = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0};
    demo.insert(demo.begin(), stamp, stamp + 16);
  }
  return demo;
}

}  // namespace vantora::fuzz
