// Property profiler: per second-pass segment, when "TERVANDOLO_PROFILE_PROPERTIES" is exactly
// "1", times how long taking each wanted property's value costs on one player row in 256
// and prints the "[tervandolo-properties]" report when the segment's collection ends.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/profile/loop_profile.h"

namespace kestrix::first_pass {
struct PropInfo;
}

namespace kestrix::profile {

struct PropertyProfileRow {
  uint64_t samples = 0;
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;  // below one second after every addition
};

class PropertyProfiler {
 public:
  // A profiler when the variable's value is exactly "1", else nothing.
  static std::optional<PropertyProfiler> from_env(size_t property_count, uint64_t deferred_columns);
  PropertyProfiler(size_t property_count, uint64_t deferred_columns)
      : rows_(property_count), deferred_columns_(deferred_columns) {}

  // Counts one player row; true when it is sampled: one row in every block of 256, at
  // position (block number x 73) mod 256 within its block.
  bool begin_row() {
    const uint64_t n = row_count_++;
    const bool sampled = (n & 0xFF) == ((static_cast<uint32_t>(n) >> 8) * 73u & 0xFF);
    if (sampled) ++sampled_row_count_;
    return sampled;
  }
  // Adds one measurement to the row of prop_infos position `position`.
  void add_sample(size_t position, Duration elapsed);
  // The report's lines (header, then up to 15 property lines, largest time first).
  std::string report_text(std::span<const first_pass::PropInfo> prop_infos) const;
  // Prints the report to standard error, one write per line.
  void report(std::span<const first_pass::PropInfo> prop_infos) const;

  const std::vector<PropertyProfileRow>& rows() const { return rows_; }
  uint64_t row_count() const { return row_count_; }
  uint64_t sampled_row_count() const { return sampled_row_count_; }

 private:
  std::vector<PropertyProfileRow> rows_;
  uint64_t row_count_ = 0;
  uint64_t sampled_row_count_ = 0;
  uint64_t deferred_columns_ = 0;
};

}  // namespace kestrix::profile
