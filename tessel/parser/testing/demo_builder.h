// Test helpers that write synthetic demos: frames with a file-info frame the header points
// to, packets of inner messages, and the encodings of the game messages they carry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser::testing {

inline void append_var_u32(std::vector<uint8_t>& out, uint64_t v) {
  do {
    uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v != 0) byte |= 0x80;
    out.push_back(byte);
  } while (v != 0);
}

template <class M>
std::vector<uint8_t> encoded(const M& message) {
  return proto::encode(message);
}

// Inner messages of one packet, written back to back into one bit stream (so later
// messages start unaligned, as in real packets).
class PacketBuilder {
 public:
  PacketBuilder& message(uint32_t type, std::span<const uint8_t> payload) {
    messages_.emplace_back(type, std::vector<uint8_t>(payload.begin(), payload.end()));
    return *this;
  }
  template <class M>
  PacketBuilder& add(uint32_t type, const M& message_value) {
    auto bytes = encoded(message_value);
    return message(type, bytes);
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    stream::BitstreamWriter w(out);
    for (const auto& [type, payload] : messages_) {
      w.write_ubit_var(type);
      w.write_var_u32(static_cast<uint32_t>(payload.size()));
      w.write_bytes(payload);
    }
    w.finish();
    return out;
  }
  proto::CDemoPacket packet() const {
    auto data = bytes();
    proto::CDemoPacket p;
    p.data = std::string(data.begin(), data.end());
    return p;
  }
  std::vector<uint8_t> encoded_packet() const { return encoded(packet()); }

 private:
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> messages_;
};

// A demo file: magic, header offsets, the file-info frame first (so it falls into the
// prologue and never moves the tick), then the frames added.
class DemoBuilder {
 public:
  explicit DemoBuilder(int32_t playback_ticks = 0) {
    // Magic, file-info offset 16, spawn-groups offset 0.
    bytes_ = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0, 16, 0, 0, 0, 0, 0, 0, 0};
    proto::CDemoFileInfo info;
    info.playback_ticks = playback_ticks;
    add(2, 0xFFFFFFFFu, info);
  }

  DemoBuilder& frame(uint32_t command, uint32_t tick, std::span<const uint8_t> payload, bool compress = false) {
    std::vector<uint8_t> packed;
    if (compress) {
      stream::compress_block(payload, packed);
      payload = packed;
      command |= 0x40;
    }
    append_var_u32(bytes_, command);
    append_var_u32(bytes_, tick);
    append_var_u32(bytes_, payload.size());
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  template <class M>
  DemoBuilder& add(uint32_t command, uint32_t tick, const M& message) {
    auto payload = encoded(message);
    return frame(command, tick, payload);
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& raw() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tessel::parser::testing
