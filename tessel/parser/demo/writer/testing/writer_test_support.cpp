/*
 * Runs a writer entirely in memory and takes demo bytes apart for the tests to inspect. A test's
 * usual path is to rewrite the input, split the output into frames, then split a frame's packet
 * into its inner messages. The splitting loops parse the framing themselves; malformed data is
 * recorded as a gtest failure. Two small builders supply a tiny demo and a writer over it.
 */
#include "tessel/parser/demo/writer/testing/writer_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/memory_sinks.h"

namespace tessel::parser::demo::writer::testing {

// A file that cannot be opened gives empty bytes, not an error.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<Bytes> rewrite_bytes(const Bytes& input, const std::function<void(DemoWriter&)>& setup) {
  auto sink = std::make_unique<stream::VectorSink>();
  VANTORA_ASSIGN_OR_RETURN(DemoWriter writer,
                          DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input), std::move(sink)));
  // Rewriters have to be registered here, before the run consumes the input.
  setup(writer);
  VANTORA_TRY(writer.run());
  auto [parser, out] = std::move(writer).into_parts();
  return static_cast<stream::VectorSink&>(*out).take();
}

std::vector<Frame> split_frames(const Bytes& demo) {
  std::vector<Frame> frames;
  stream::SliceReader r(demo);
  // Frames start after the 16-byte header, the same length that minimal_demo() builds.
  r.seek(16);
  while (r.bits_remaining() >= 8) {
    Frame f;
    f.offset = r.bit_position() / 8;
    const uint32_t word = r.read_var_u32();
    f.tick = r.read_var_u32();
    const uint32_t size = r.read_var_u32();
    // Bit 0x40 marks a compressed payload and is not part of the command: 0x47 is command 7,
    // compressed.
    f.command = word & ~0x40u;
    f.compressed = (word & 0x40u) != 0;
    Bytes raw = r.read_bytes(size);
    EXPECT_TRUE(r.ok()) << "frame at " << f.offset << " runs past the end";
    // A frame cut short is not added, so the result holds the frames before it.
    if (!r.ok()) break;
    if (f.compressed) {
      EXPECT_TRUE(stream::decompress_block(raw, f.payload).has_value());
    } else {
      f.payload = std::move(raw);
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

std::vector<InnerMessage> split_packet(std::span<const uint8_t> data) {
  std::vector<InnerMessage> out;
  stream::SliceReader r(data);
  while (r.bits_remaining() >= 8) {
    InnerMessage m;
    m.type = r.read_ubit_var();
    m.data = r.read_bytes(r.read_var_u32());
    EXPECT_TRUE(r.ok());
    if (!r.ok()) break;
    out.push_back(std::move(m));
  }
  return out;
}

// Command 13 nests its packet inside a full-packet message; any other command is decoded as a
// plain packet, so pass only frames that carry one. A missing packet or data field gives an empty
// list.
std::vector<InnerMessage> frame_messages(const Frame& frame) {
  if (frame.command == 13) {
    proto::CDemoFullPacket full;
    EXPECT_TRUE(proto::decode(frame.payload, full).has_value());
    if (!full.packet || !full.packet->data) return {};
    return split_packet(full.packet->data->bytes());
  }
  proto::CDemoPacket packet;
  EXPECT_TRUE(proto::decode(frame.payload, packet).has_value());
  if (!packet.data) return {};
  return split_packet(packet.data->bytes());
}

// Reads four bytes, lowest first: 16, 0, 0, 0 gives 16. `at + 3` has to lie inside the demo, as
// nothing checks it.
uint32_t header_u32(const Bytes& demo, size_t at) {
  return static_cast<uint32_t>(demo[at]) | static_cast<uint32_t>(demo[at + 1]) << 8 |
         static_cast<uint32_t>(demo[at + 2]) << 16 | static_cast<uint32_t>(demo[at + 3]) << 24;
}

Bytes minimal_demo() {
  Bytes demo = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0, 16, 0, 0, 0, 0, 0, 0, 0};
  // Two frames of three one-byte varints each (command, tick, size): command 2 and command 0, both
  // at tick 0 with no payload.
  for (uint8_t b : {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}) demo.push_back(b);  // file info, stop
  return demo;
}

DemoWriter minimal_writer() {
  // Static, so the bytes outlive each writer returned from here.
  static const Bytes demo = minimal_demo();
  auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(demo),
                                        std::make_unique<stream::VectorSink>());
  EXPECT_TRUE(writer.has_value()) << writer.error().display();
  return std::move(*writer);
}

}  // namespace tessel::parser::demo::writer::testing
