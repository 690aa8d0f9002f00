/*
 * Takes demos apart and puts them back together at two levels: frames within a file, and messages
 * within a packet. append_frame is the one place that writes a frame, shared by join_frames and
 * frame_offsets, so the offsets match the joined bytes. split_frames and packet_messages are the
 * reading counterparts, and throw when a header, payload or message is cut short.
 */
#include "kestrix/parser/testing/demo_frames.h"

#include <algorithm>
#include <stdexcept>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tessel/stream/writer/var_int.h"

namespace kestrix::testing {

namespace {
void append_frame(std::vector<uint8_t>& out, const Frame& f) {
  std::vector<uint8_t> packed;
  // Points at whichever bytes get written, which avoids copying an uncompressed payload.
  const std::vector<uint8_t>* payload = &f.payload;
  if (f.compress) {
    tessel::stream::compress_block(f.payload, packed);
    payload = &packed;
  }
  // Bit 0x40 marks compression: command 7 is written as 0x47. The size below counts the stored,
  // possibly packed, bytes.
  tessel::stream::write_var_u32_to_buf(out, f.command | (f.compress ? 0x40u : 0u));
  tessel::stream::write_var_u32_to_buf(out, f.tick);
  tessel::stream::write_var_u32_to_buf(out, static_cast<uint32_t>(payload->size()));
  out.insert(out.end(), payload->begin(), payload->end());
}
}  // namespace

std::vector<uint8_t> join_frames(const std::vector<Frame>& frames, std::string_view stamp) {
  std::vector<uint8_t> out(stamp.begin(), stamp.end());
  // Pads the stamp with zeros to the 16 bytes that the readers skip; a longer stamp would be cut
  // to 16.
  out.resize(16, 0);
  for (const Frame& f : frames) append_frame(out, f);
  return out;
}

std::vector<Frame> repeated_packets(const std::vector<Frame>& frames, size_t bytes) {
  auto first_packet = std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.command == 7; });
  // The search starts at the first packet, so both iterators are equal only when there is no
  // packet. Without a stop frame, the run reaches to the end.
  auto stop = std::find_if(first_packet, frames.end(), [](const Frame& f) { return f.command == 0; });
  if (first_packet == stop) throw std::runtime_error("no packet frames to repeat");
  size_t run_bytes = 0;
  // The 3 allows one byte for each of the three header fields. Larger values take more, so the
  // total is an estimate.
  for (auto it = first_packet; it != stop; ++it) run_bytes += it->payload.size() + 3;
  std::vector<Frame> out(frames.begin(), first_packet);
  size_t total = 16;
  for (const Frame& f : out) total += f.payload.size() + 3;
  // Only whole runs are added: from 100 bytes with a run of 50 and a target of 180, the total goes
  // to 150, then 200. A target already met adds none.
  while (total < bytes) {
    out.insert(out.end(), first_packet, stop);
    total += run_bytes;
  }
  out.insert(out.end(), stop, frames.end());
  return out;
}

std::vector<uint64_t> frame_offsets(const std::vector<Frame>& frames) {
  std::vector<uint64_t> offsets;
  std::vector<uint8_t> out(16, 0);
  for (const Frame& f : frames) {
    // Taken before the frame is appended. The first offset is 16; after a 5-byte uncompressed
    // payload with a 3-byte header, the next is 24.
    offsets.push_back(out.size());
    append_frame(out, f);
  }
  return offsets;
}

std::vector<Frame> split_frames(std::span<const uint8_t> demo) {
  std::vector<Frame> frames;
  size_t pos = 16;
  while (pos < demo.size()) {
    // Three 32-bit var ints take at most five bytes each, hence 15, or less near the end of the
    // demo.
    tessel::stream::SliceReader r(demo.subspan(pos, std::min<size_t>(15, demo.size() - pos)));
    const uint32_t command = r.read_var_u32();
    const uint32_t tick = r.read_var_u32();
    const uint32_t size = r.read_var_u32();
    if (!r.ok()) throw std::runtime_error("frame header cut");
    pos += r.bit_position() / 8;
    if (pos + size > demo.size()) throw std::runtime_error("frame payload cut");
    // The flag moves from the command into compress, so join_frames can set it again.
    Frame f{command & ~0x40u, tick, {demo.begin() + pos, demo.begin() + pos + size}, (command & 0x40u) != 0};
    if (f.compress) {
      std::vector<uint8_t> unpacked;
      if (!tessel::stream::decompress_block(f.payload, unpacked).has_value()) throw std::runtime_error("bad snappy");
      f.payload = std::move(unpacked);
    }
    frames.push_back(std::move(f));
    // Advances by the stored size; after decompression the length of f.payload may differ.
    pos += size;
  }
  return frames;
}

std::vector<uint8_t> packet_payload(const std::vector<InnerMessage>& messages,
                                    std::optional<uint32_t> last_announced_size) {
  std::vector<uint8_t> data;
  {
    tessel::stream::BitstreamWriter w(data);
    for (size_t i = 0; i < messages.size(); ++i) {
      const InnerMessage& m = messages[i];
      const bool last = i + 1 == messages.size();
      w.write_ubit_var(m.id);
      // Only the announced size changes; the message's real bytes still follow.
      w.write_var_u32(last && last_announced_size ? *last_announced_size : static_cast<uint32_t>(m.bytes.size()));
      w.write_bytes(m.bytes);
    }
    w.finish();
  }
  tessel::proto::CDemoPacket packet;
  packet.data = tessel::proto::wire::ProtoBytes(std::string(data.begin(), data.end()));
  return tessel::proto::encode(packet);
}

std::vector<InnerMessage> packet_messages(std::span<const uint8_t> payload) {
  tessel::proto::CDemoPacket packet;
  if (!tessel::proto::decode(payload, packet).has_value()) throw std::runtime_error("not a packet");
  std::vector<InnerMessage> out;
  // A packet without a data field holds no messages, which is not an error.
  if (!packet.data) return out;
  tessel::stream::SliceReader r(packet.data->bytes());
  // Messages are not byte-aligned, so padding bits may trail the last one. A size field alone
  // takes 8 bits and the id comes on top, so 8 or fewer cannot be a message.
  while (r.bits_remaining() > 8) {
    InnerMessage m;
    m.id = r.read_ubit_var();
    const uint32_t size = r.read_var_u32();
    m.bytes = r.read_bytes(size);
    // One check covers all three reads, including a size that claims more bytes than are left.
    if (!r.ok()) throw std::runtime_error("inner message cut");
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace kestrix::testing
