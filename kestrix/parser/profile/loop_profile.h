// Loop profile of one pass: frame and Snappy counters and durations, filled only while
// profiling ("TERVANDOLO_PROFILE" exists), printed as "[tervandolo-profile]" lines.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix::profile {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

inline constexpr size_t kPhaseCount = 8;
// "packet_envelope", "message_copy", "usercmd", "other_messages", "delta_decode",
// "full_decode", "full_apply", "delta_apply".
const char* phase_name(size_t phase);

struct LoopProfile {
  Duration snappy{};
  Duration entity_parse{};
  Duration entity_collect{};
  std::array<Duration, kPhaseCount> phase_durations{};
  uint64_t frames = 0;
  uint64_t skipped_frames = 0;
  uint64_t snappy_frames = 0;
  uint64_t snappy_input_bytes = 0;
  uint64_t snappy_output_bytes = 0;
  uint64_t entity_messages = 0;
  std::array<uint64_t, kPhaseCount> phase_calls{};
};

// Whether "TERVANDOLO_PROFILE" exists (any value, also empty).
bool profiling_enabled();

// The loop line and the eight phase lines, as text (each line ends with a line feed).
std::string loop_profile_lines(const LoopProfile& profile, std::string_view pass, uint64_t offset,
                               Duration loop_time);
// Prints the lines to standard error, one write per line; nothing when `start` is absent
// (profiling off).
void report_loop_profile(const LoopProfile& profile, std::string_view pass, uint64_t offset,
                         std::optional<Clock::time_point> start);

// Writes one line to standard error with a single write.
void write_stderr_line(std::string_view line);
// Writes each line of `text` (every line ends with a line feed) with its own write.
void write_stderr_lines(std::string_view text);

}  // namespace kestrix::profile
