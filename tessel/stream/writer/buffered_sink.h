// A write buffer over another sink (default 1 MiB): small frame writes become large ones.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "tessel/stream/writer/byte_sink.h"

namespace tessel::stream {

// Buffered bytes are written to the inner sink when the buffer is full, before every seek,
// on flush() and on destruction (a destruction-time error is lost: call flush() first).
class BufferedSink final : public ByteSink {
 public:
  static constexpr size_t kDefaultCapacity = 1 << 20;

  explicit BufferedSink(std::unique_ptr<ByteSink> inner, size_t capacity = kDefaultCapacity);
  ~BufferedSink() override;

  Status write_all(std::span<const uint8_t> bytes) override;
  Result<uint64_t> seek(SeekOrigin origin, int64_t offset) override;
  // Writes the buffer out, then flushes the inner sink.
  Status flush() override;

  ByteSink& inner() { return *inner_; }
  // Flushes and hands the inner sink back.
  Result<std::unique_ptr<ByteSink>> into_inner();

 private:
  Status drain();

  std::unique_ptr<ByteSink> inner_;
  std::vector<uint8_t> buffer_;
  size_t capacity_;
};

}  // namespace tessel::stream
