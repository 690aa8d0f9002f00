// Byte sources under SeekableReader: a POSIX file and a borrowed in-memory buffer.
// A source reads up to n bytes at a time, seeks to absolute offsets and may know its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "tessel/error.h"

namespace tessel::stream {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to out.size() bytes; 0 only at the end of the data. Errors are IoError.
  virtual Result<size_t> read(std::span<uint8_t> out) = 0;
  // Moves to an absolute byte offset (past the end is allowed; reads then return 0).
  virtual Status seek(uint64_t offset) = 0;
  // Total size when known; used to reject frame sizes that cannot fit before allocating.
  virtual std::optional<uint64_t> size() const = 0;
};

// A file read with pread at a tracked offset; the size comes from fstat at open.
class FileSource final : public ByteSource {
 public:
  static Result<std::unique_ptr<FileSource>> open(const std::string& path);
  // Takes ownership of an open descriptor (closed with the source).
  static Result<std::unique_ptr<FileSource>> from_fd(int fd);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  Result<size_t> read(std::span<uint8_t> out) override;
  Status seek(uint64_t offset) override;
  std::optional<uint64_t> size() const override { return size_; }

 private:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_;
  uint64_t size_;
  uint64_t offset_ = 0;
};

// Bytes in memory, borrowed (they must outlive the source). `max_read` caps each read so tests
// can exercise short reads; `report_size` false hides the size like a pipe would.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes, size_t max_read = SIZE_MAX, bool report_size = true)
      : bytes_(bytes), max_read_(max_read == 0 ? 1 : max_read), report_size_(report_size) {}

  Result<size_t> read(std::span<uint8_t> out) override;
  Status seek(uint64_t offset) override;
  std::optional<uint64_t> size() const override {
    return report_size_ ? std::optional<uint64_t>(bytes_.size()) : std::nullopt;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t max_read_;
  bool report_size_;
  uint64_t offset_ = 0;
};

}  // namespace tessel::stream
