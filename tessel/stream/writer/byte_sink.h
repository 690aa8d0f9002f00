// Output sinks of the demo writer: write whole byte sequences and seek (absolute, relative, to
// the end). Frames are written to any sink through MessageWriter (message_writer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tessel/error.h"

namespace tessel::stream {

enum class SeekOrigin : uint8_t { Start, Current, End };

// Failures are IoError values carrying the sink's text; nothing is retried.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes every byte or fails.
  virtual Status write_all(std::span<const uint8_t> bytes) = 0;
  // Moves the write position; returns the new absolute position. A target below 0 or past
  // the largest u64 is IoError "invalid seek" and leaves the position unchanged.
  virtual Result<uint64_t> seek(SeekOrigin origin, int64_t offset) = 0;
  // Pushes buffered bytes down to the underlying sink or file.
  virtual Status flush() { return ok(); }
};

// Adds a signed offset to a base position for seek(); nullopt when out of 0..2^64-1.
inline std::optional<uint64_t> seek_target(uint64_t base, int64_t offset) {
  if (offset < 0) {
    const uint64_t back = static_cast<uint64_t>(-(offset + 1)) + 1;
    if (back > base) return std::nullopt;
    return base - back;
  }
  const uint64_t fwd = static_cast<uint64_t>(offset);
  if (fwd > UINT64_MAX - base) return std::nullopt;
  return base + fwd;
}

}  // namespace tessel::stream
