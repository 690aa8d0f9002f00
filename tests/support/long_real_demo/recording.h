// A real recording held in memory frame by frame, with what the long-demo builder needs to
// know of each frame: the live entity slots after it and the inner messages it carries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tessel/error.h"

namespace vantora::testing {

// One occupied entity slot: index, serial and class id.
struct LiveSlot {
  uint32_t index;
  uint32_t serial;
  int32_t class_id;
  friend bool operator==(const LiveSlot&, const LiveSlot&) = default;
};

struct RecordedFrame {
  uint32_t command = 0;          // compression bit cleared
  uint32_t tick = 0;
  bool compressed = false;       // stored as a Snappy block
  std::vector<uint8_t> payload;  // decompressed
  std::vector<LiveSlot> live_after;  // occupied slots once this frame is applied
  bool announces_state = false;  // carries server info or a string-table creation
  bool has_user_commands = false;
  int32_t min_command = 0, max_command = 0;  // command numbers of its user commands
};

struct Recording {
  std::array<uint8_t, 16> header{};
  std::vector<RecordedFrame> frames;
  size_t first_tick_frame = 0;  // first frame after the sync tick
};

// Reads and parses the whole recording (entities decoded) through tessel's parser.
tessel::Result<Recording> load_recording(const std::string& path);

// A stretch of frames [first, last] that can follow itself: it holds only packet and
// animation-data frames, none announcing state (server info, string-table creation), and the live entity slots after it equal those before it. The longest
// stretch by ticks is chosen; none when the recording has no such stretch.
struct RepeatableSegment {
  size_t first = 0;
  size_t last = 0;
};
bool find_repeatable_segment(const Recording& recording, RepeatableSegment& segment);

}  // namespace vantora::testing
