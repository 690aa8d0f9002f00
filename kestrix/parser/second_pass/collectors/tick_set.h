// The ticks a parse asks for: built once per parse and shared, read-only, by every segment's
// per-tick collection and by the tick filter, so a long tick list is neither copied per
// segment nor searched row by row. Membership is one bit of a bitmap over the ticks' span
// (a binary search of the sorted ticks when the span is very wide).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kestrix::second_pass {

class TickSet {
 public:
  TickSet() = default;
  explicit TickSet(std::span<const int32_t> ticks) : sorted_(ticks.begin(), ticks.end()) {
    std::sort(sorted_.begin(), sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    if (sorted_.empty()) return;
    first_ = sorted_.front();
    const uint64_t span = static_cast<uint64_t>(int64_t{sorted_.back()} - first_) + 1;
    if (span > kMaxBitmapTicks) return;
    bits_.assign(static_cast<size_t>((span + 63) / 64), 0);
    for (const int32_t t : sorted_) {
      const uint64_t at = static_cast<uint64_t>(int64_t{t} - first_);
      bits_[at / 64] |= uint64_t{1} << (at % 64);
    }
  }

  bool empty() const { return sorted_.empty(); }
  size_t size() const { return sorted_.size(); }
  bool contains(int32_t tick) const {
    if (bits_.empty()) return std::binary_search(sorted_.begin(), sorted_.end(), tick);
    const int64_t at = int64_t{tick} - first_;
    if (at < 0 || static_cast<uint64_t>(at) >= bits_.size() * 64) return false;
    return (bits_[static_cast<size_t>(at) / 64] >> (at % 64)) & 1;
  }

 private:
  static constexpr uint64_t kMaxBitmapTicks = uint64_t{1} << 28;  // a bitmap of at most 32 MiB
  std::vector<int32_t> sorted_;
  int32_t first_ = 0;
  std::vector<uint64_t> bits_;
};

using SharedTickSet = std::shared_ptr<const TickSet>;

inline SharedTickSet make_tick_set(std::span<const int32_t> ticks) { return std::make_shared<const TickSet>(ticks); }

}  // namespace kestrix::second_pass
