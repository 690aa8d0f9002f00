// Test support: the real recordings (when present) and a frame walk over a demo that reads
// with the demo library only, so tests can compare the module's first pass with it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/demo_builder/demo_script.h"

namespace kestrix::testing {

// The three recordings' names ("14090", ...); a test skips a recording whose file is absent.
const std::vector<std::string>& recording_names();
std::string recording_path(const std::string& name);
bool recording_exists(const std::string& name);
std::vector<uint8_t> read_file(const std::string& path);

// A demo's bytes under a name.
struct NamedDemo {
  std::string name;
  std::vector<uint8_t> bytes;
};
// The recordings that are present, then the given builder scenarios built (a build that fails
// throws std::runtime_error with the builder's text).
std::vector<NamedDemo> recordings_and_built(
    const std::vector<std::pair<std::string, vantora::testing::DemoScript>>& scripts);

struct WalkedFrame {
  uint32_t command = 0;
  int32_t tick = 0;                  // as the frame header carries it
  uint64_t offset = 0;               // of the frame header
  std::span<const uint8_t> payload;  // decompressed
};
// Every frame of the demo in order, read by the demo library's frame reader.
void walk_frames(const std::string& path, const std::function<void(const WalkedFrame&)>& on_frame);
// Every inner message of the packets of the given frame commands (8 signon, 7 packet).
void walk_packet_messages(const std::string& path, std::initializer_list<uint32_t> commands,
                          const std::function<void(uint32_t command, uint32_t id, std::span<const uint8_t>)>& on_message);

}  // namespace kestrix::testing
