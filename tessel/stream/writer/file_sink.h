// A demo output file: unbuffered POSIX writes, absolute/relative/end seeks.
#pragma once

#include <memory>
#include <string>

#include "tessel/stream/writer/byte_sink.h"

namespace tessel::stream {

class FileSink final : public ByteSink {
 public:
  // Creates or truncates the file (mode 0644). Failures are IoError with the system's text.
  static Result<std::unique_ptr<FileSink>> create(const std::string& path);
  // Creates the file only when it does not exist yet (O_EXCL).
  static Result<std::unique_ptr<FileSink>> create_new(const std::string& path);
  // Takes ownership of an open, writable descriptor.
  static std::unique_ptr<FileSink> from_fd(int fd);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  Status write_all(std::span<const uint8_t> bytes) override;
  Result<uint64_t> seek(SeekOrigin origin, int64_t offset) override;
  // fsync of the file.
  Status flush() override;
  // Closes the descriptor now, reporting a close error.
  Status close();

 private:
  explicit FileSink(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tessel::stream
