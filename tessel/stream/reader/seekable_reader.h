// Frame reader over a seekable byte source (a demo file): a 64 KiB read-ahead window and a
// 64-bit accumulator; reads frame headers and payloads, decompressing Snappy payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tessel/error.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/demo_frame.h"

namespace tessel::stream {

// Errors: a failed read or seek of the source is an IoError, never a silent end of data.
// Inside the low-level reads (read_var_u32, top-ups) the first I/O error is kept as a sticky
// error() and the reads yield zero bits; read_next_message and friends return it. Data that
// ends inside a frame header or payload is IoError ("unexpected end of file inside frame
// header" / "... payload"); a frame size larger than what the source has left is refused
// before anything is allocated.
class SeekableReader {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Wraps the source and fills the window with one read; an error of that read is returned.
  static Result<SeekableReader> create(std::unique_ptr<ByteSource> source);
  static Result<SeekableReader> open_file(const std::string& path);

  SeekableReader(SeekableReader&&) noexcept = default;
  SeekableReader& operator=(SeekableReader&&) noexcept = default;
  SeekableReader(const SeekableReader&) = delete;
  SeekableReader& operator=(const SeekableReader&) = delete;

  // Keeps the window at least half full: does nothing (0) while cursor < fill/2, else moves the
  // unread tail to the front and reads once behind it. Returns the count read (0 at the end).
  Result<size_t> refill_internal_buffer();
  // Repositions at an absolute offset, drops the window and accumulator and clears the sticky
  // state. A failed seek or first read is returned as IoError.
  Status seek(uint64_t offset);

  // Byte-level var-u32 (at most 5 bytes). Missing bytes read as zero and set overflowed().
  uint32_t read_var_u32();

  // The next frame with its payload decompressed; absent at the end of the input.
  Result<std::optional<DemoFrame>> read_next_message();
  // As above into `frame`, reusing its payload capacity; false at the end of the input.
  Result<bool> read_next_message(DemoFrame& frame);
  // The next frame with its payload exactly as stored (compressed frames stay compressed).
  Result<bool> read_next_raw_frame(DemoFrame& frame);

  // Copies up to out.size() bytes from the current position; fewer only at the end.
  Result<size_t> read_up_to(std::span<uint8_t> out);
  // True when no whole byte is left (tops the accumulator up first).
  bool at_end();

  // Source offset of the next byte not yet consumed.
  uint64_t position() const { return position_ - accumulator_bits_ / 8; }
  // Offset at which the last frame read started.
  uint64_t last_frame_offset() const { return last_frame_offset_; }
  bool overflowed() const { return overflowed_; }
  const std::optional<ParserError>& error() const { return io_error_; }
  ByteSource& source() { return *source_; }

 private:
  explicit SeekableReader(std::unique_ptr<ByteSource> source);
  void top_up();
  Result<bool> read_frame(DemoFrame& frame, bool decompress);
  Status read_payload(std::vector<uint8_t>& out, uint32_t size);
  Result<size_t> read_source(std::span<uint8_t> out);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t cursor_ = 0;
  size_t fill_ = 0;
  uint64_t position_ = 0;         // source offset of buffer_[cursor_]
  uint64_t accumulator_ = 0;      // oldest byte in the low bits
  uint32_t accumulator_bits_ = 0;  // multiple of 8
  bool overflowed_ = false;
  std::optional<ParserError> io_error_;
  uint64_t last_frame_offset_ = 0;
  std::vector<uint8_t> scratch_;  // decompression target, swapped with the payload
};

}  // namespace tessel::stream
