/*
 * Adds up the time samples of each property and prints the costliest ones. A segment gets its
 * profiler from from_env, asks begin_row for each player row whether to time it, passes the
 * measured times to add_sample and calls report at the end. The position given to add_sample, the
 * index into rows_ and the index into prop_infos are the same number, so the list must keep its
 * order between sampling and reporting.
 */
#include "kestrix/parser/profile/property_profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "kestrix/parser/first_pass/prop_controller.h"

namespace kestrix::profile {

std::optional<PropertyProfiler> PropertyProfiler::from_env(size_t property_count, uint64_t deferred_columns) {
  const char* value = std::getenv("TERVANDOLO_PROFILE_PROPERTIES");
  if (value == nullptr || std::strcmp(value, "1") != 0) return std::nullopt;
  return PropertyProfiler(property_count, deferred_columns);
}

void PropertyProfiler::add_sample(size_t position, Duration elapsed) {
  // at() throws std::out_of_range for a position beyond the property count given at construction.
  PropertyProfileRow& row = rows_.at(position);
  row.samples += 1;
  // The elapsed time must not be negative: the cast would turn it into a huge count.
  const uint64_t ns = static_cast<uint64_t>(elapsed.count());
  // Both parts are below one second, so the sum stays under two seconds and carries at most 1 into
  // `seconds`: 999,999,999 + 2 becomes 1 s and 1 ns.
  uint64_t total_ns = row.nanoseconds + ns % 1000000000u;
  row.seconds += ns / 1000000000u + total_ns / 1000000000u;
  row.nanoseconds = static_cast<uint32_t>(total_ns % 1000000000u);
}

std::string PropertyProfiler::report_text(std::span<const first_pass::PropInfo> prop_infos) const {
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const PropertyProfileRow& x = rows_[a];
    const PropertyProfileRow& y = rows_[b];
    if (x.seconds != y.seconds) return x.seconds > y.seconds;
    if (x.nanoseconds != y.nanoseconds) return x.nanoseconds > y.nanoseconds;
    // std::sort is not stable, so the index decides between equal times and keeps the report the
    // same from run to run.
    return a < b;
  });
  auto seconds_of = [](const PropertyProfileRow& r) {
    return static_cast<double>(r.seconds) + static_cast<double>(r.nanoseconds) / 1e9;
  };
  uint64_t measured = 0;
  // Starting from -0.0 makes a profiler without rows print -0.000; adding the first row's 0.0
  // already gives a plain zero.
  double total_ms = -0.0;
  for (const PropertyProfileRow& r : rows_) {
    if (r.samples > 0) ++measured;
    total_ms += seconds_of(r) * 1000.0;
  }
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "[tervandolo-properties] rows=%llu sampled_rows=%llu sample_rate=1/256 measured_columns=%llu "
                "deferred_columns=%llu deferred_cell_samples=0 sampled_get_push_ms=%.3f\n",
                static_cast<unsigned long long>(row_count_), static_cast<unsigned long long>(sampled_row_count_),
                static_cast<unsigned long long>(measured), static_cast<unsigned long long>(deferred_columns_),
                total_ms);
  std::string out = buf;
  for (size_t i = 0; i < order.size() && i < 15; ++i) {
    const PropertyProfileRow& r = rows_[order[i]];
    // Indexing a span is unchecked, so prop_infos needs an entry for each position printed here.
    const first_pass::PropInfo& info = prop_infos[order[i]];
    const double us = seconds_of(r) * 1e6;
    // A property without samples can still be listed when there are few, and gets a mean of 0
    // instead of a division by zero.
    const double mean = r.samples == 0 ? 0.0 : us / static_cast<double>(r.samples);
    std::snprintf(buf, sizeof buf, " id=%u samples=%llu sampled_ms=%.3f mean_us=%.3f\n", info.prop_id,
                  static_cast<unsigned long long>(r.samples), us / 1000.0, mean);
    // The name is appended outside `buf`, so its length is not bound by the buffer's size.
    out += "[tervandolo-properties] property=";
    out += info.prop_friendly_name;
    out += buf;
  }
  return out;
}

void PropertyProfiler::report(std::span<const first_pass::PropInfo> prop_infos) const {
  write_stderr_lines(report_text(prop_infos));
}

}  // namespace kestrix::profile
