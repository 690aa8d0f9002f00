/*
 * Collects small writes in a vector and passes them to the inner sink in one call. Other
 * operations drain that vector first, so the inner sink sees the bytes in the order written.
 */
#include "tessel/stream/writer/buffered_sink.h"

#include <utility>

namespace tessel::stream {

BufferedSink::BufferedSink(std::unique_ptr<ByteSink> inner, size_t capacity)
    : inner_(std::move(inner)), capacity_(capacity == 0 ? 1 : capacity) {
  buffer_.reserve(capacity_);
}

BufferedSink::~BufferedSink() {
  // After into_inner() has succeeded the pointer is null and there is nothing to drain to.
  if (inner_) (void)drain();
}

Status BufferedSink::drain() {
  if (buffer_.empty()) return ok();
  Status written = inner_->write_all(buffer_);
  buffer_.clear();  // on failure the bytes are lost, as with a failed unbuffered write
  return written;
}

Status BufferedSink::write_all(std::span<const uint8_t> bytes) {
  // Draining comes before the pass-through below, or a large write would overtake older bytes. An
  // exact fit stays buffered.
  if (buffer_.size() + bytes.size() > capacity_) VANTORA_TRY(drain());
  if (bytes.size() >= capacity_) return inner_->write_all(bytes);  // too big to be worth buffering
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return ok();
}

Result<uint64_t> BufferedSink::seek(SeekOrigin origin, int64_t offset) {
  VANTORA_TRY(drain());
  return inner_->seek(origin, offset);
}

Status BufferedSink::flush() {
  VANTORA_TRY(drain());
  return inner_->flush();
}

Result<std::unique_ptr<ByteSink>> BufferedSink::into_inner() {
  VANTORA_TRY(drain());
  return std::move(inner_);
}

}  // namespace tessel::stream
