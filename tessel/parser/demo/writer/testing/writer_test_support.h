// Test helpers of the demo writer: running a writer over bytes in memory, walking the
// frames and inner packet messages of a demo, and rewriters that only declare interests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessel/error.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/rewriter.h"

namespace tessel::parser::demo::writer::testing {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path);

// Runs a writer over `input` into memory; `setup` registers the rewriters.
Result<Bytes> rewrite_bytes(const Bytes& input, const std::function<void(DemoWriter&)>& setup);

struct Frame {
  uint64_t offset = 0;  // where the frame starts in the file
  uint32_t command = 0;
  uint32_t tick = 0;
  bool compressed = false;
  Bytes payload;  // decompressed
};
// Every frame after the 16-byte header; a malformed demo fails the calling test.
std::vector<Frame> split_frames(const Bytes& demo);

struct InnerMessage {
  uint32_t type = 0;
  Bytes data;
};
// The inner messages of a packet's data.
std::vector<InnerMessage> split_packet(std::span<const uint8_t> data);
// The inner messages of a packet frame (commands 7, 8) or of a full packet's packet (13).
std::vector<InnerMessage> frame_messages(const Frame& frame);

uint32_t header_u32(const Bytes& demo, size_t at);

// The smallest demo the parser opens: header, an empty file-info frame, a stop frame.
Bytes minimal_demo();
// A writer over minimal_demo() (kept alive by the writer's source) writing to memory.
DemoWriter minimal_writer();

// Declares interests and changes nothing.
class InterestOnly final : public DemoRewriter {
 public:
  explicit InterestOnly(RewriteInterests interests) : interests_(interests) {}
  RewriteInterests interests() const override { return interests_; }

 private:
  RewriteInterests interests_;
};

}  // namespace tessel::parser::demo::writer::testing
