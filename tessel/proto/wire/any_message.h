// A message of a type known only by its table at run time: for frame walkers, fuzzers and
// tools that pick the table from a command number. Owns the message; move-only.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tessel/error.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/proto/wire/message_table.h"

namespace tessel::proto::wire {

class AnyMessage {
 public:
  explicit AnyMessage(const MessageTable& table) : table_(&table), message_(table.create()) {}
  AnyMessage(AnyMessage&& other) noexcept
      : table_(other.table_), message_(std::exchange(other.message_, nullptr)) {}
  AnyMessage& operator=(AnyMessage&& other) noexcept {
    std::swap(table_, other.table_);
    std::swap(message_, other.message_);
    return *this;
  }
  AnyMessage(const AnyMessage&) = delete;
  AnyMessage& operator=(const AnyMessage&) = delete;
  ~AnyMessage() {
    if (message_ != nullptr) table_->destroy(message_);
  }

  const MessageTable& table() const { return *table_; }
  void* get() { return message_; }
  const void* get() const { return message_; }

  // Resets the message and decodes `bytes` into it; views borrow from `bytes`.
  Status decode(std::span<const uint8_t> bytes) {
    table_->destroy(message_);
    message_ = table_->create();
    return decode_message(bytes, *table_, message_);
  }
  void encode(std::vector<uint8_t>& out) const {
    WireWriter writer(out);
    encode_message(*table_, message_, writer);
  }

 private:
  const MessageTable* table_;
  void* message_;
};

}  // namespace tessel::proto::wire
