/*
 * Implements three sinks that share one seek scheme: the origin selects a base, seek_target() adds
 * the offset with a range check, and the position changes only if that succeeds. VectorSink stores
 * the bytes, while the other two track just the position and the largest position a write has
 * reached.
 */
#include "tessel/stream/writer/memory_sinks.h"

#include <algorithm>
#include <cstring>

namespace tessel::stream {

namespace {

ParserError invalid_seek() { return ParserError::io("invalid seek"); }

}  // namespace

Status VectorSink::write_all(std::span<const uint8_t> bytes) {
  // An empty write after a seek past the end must not extend the vector.
  if (bytes.empty()) return ok();
  if (position_ > SIZE_MAX - bytes.size()) return ParserError::io("write position out of range");
  const size_t at = static_cast<size_t>(position_);
  // With 4 bytes stored and the position at 6, one byte resizes to 7, and resize zeroes offsets 4
  // and 5.
  if (bytes_.size() < at + bytes.size()) bytes_.resize(at + bytes.size());
  std::memcpy(bytes_.data() + at, bytes.data(), bytes.size());
  position_ += bytes.size();
  return ok();
}

Result<uint64_t> VectorSink::seek(SeekOrigin origin, int64_t offset) {
  const uint64_t base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::End ? bytes_.size() : position_;
  const std::optional<uint64_t> target = seek_target(base, offset);
  if (!target) return invalid_seek();
  position_ = *target;
  return position_;
}

Status CountingSink::write_all(std::span<const uint8_t> bytes) {
  // Compares with the room left, because the sum itself could wrap around to a small number.
  position_ = bytes.size() > UINT64_MAX - position_ ? UINT64_MAX : position_ + bytes.size();
  high_water_ = std::max(high_water_, position_);
  return ok();
}

Result<uint64_t> CountingSink::seek(SeekOrigin origin, int64_t offset) {
  // The end is the furthest write, not the current position.
  const uint64_t base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::End ? high_water_ : position_;
  const std::optional<uint64_t> target = seek_target(base, offset);
  if (!target) return invalid_seek();
  position_ = *target;
  return position_;
}

Status NullSeekWriter::write_all(std::span<const uint8_t> bytes) {
  position_ = bytes.size() > UINT64_MAX - position_ ? UINT64_MAX : position_ + bytes.size();
  length_ = std::max(length_, position_);
  return ok();
}

Result<uint64_t> NullSeekWriter::seek(SeekOrigin origin, int64_t offset) {
  const uint64_t base = origin == SeekOrigin::Start ? 0 : origin == SeekOrigin::End ? length_ : position_;
  const std::optional<uint64_t> target = seek_target(base, offset);
  if (!target) return invalid_seek();
  position_ = *target;
  return position_;
}

}  // namespace tessel::stream
