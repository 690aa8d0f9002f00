// In-memory sinks: a growable byte vector (tests, small outputs), a byte counter and a
// discarding sink that only tracks position and length.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tessel/stream/writer/byte_sink.h"

namespace tessel::stream {

// Writes at the current position, overwriting and extending; seeking past the end and
// writing fills the gap with zeros, as a file would.
class VectorSink final : public ByteSink {
 public:
  Status write_all(std::span<const uint8_t> bytes) override;
  Result<uint64_t> seek(SeekOrigin origin, int64_t offset) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { position_ = 0; return std::move(bytes_); }
  uint64_t position() const { return position_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};

// Counts bytes: `position` is the write position, `high_water` the largest position reached.
class CountingSink final : public ByteSink {
 public:
  Status write_all(std::span<const uint8_t> bytes) override;
  Result<uint64_t> seek(SeekOrigin origin, int64_t offset) override;

  uint64_t position() const { return position_; }
  uint64_t high_water() const { return high_water_; }

 private:
  uint64_t position_ = 0;
  uint64_t high_water_ = 0;
};

// Discards bytes; position saturates at the largest u64, length is the largest position.
class NullSeekWriter final : public ByteSink {
 public:
  Status write_all(std::span<const uint8_t> bytes) override;
  Result<uint64_t> seek(SeekOrigin origin, int64_t offset) override;

  uint64_t position() const { return position_; }
  uint64_t length() const { return length_; }

 private:
  uint64_t position_ = 0;
  uint64_t length_ = 0;
};

}  // namespace tessel::stream
