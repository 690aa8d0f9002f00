/*
 * Turns one pass's counters and durations into text and writes it to standard error. A report runs
 * from report_loop_profile through loop_profile_lines, which builds the whole text first, to
 * write_stderr_lines, which cuts it at line feeds and gives each piece to write_stderr_line.
 * Nothing is kept between calls; the numbers come in with the caller's LoopProfile.
 */
#include "kestrix/parser/profile/loop_profile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kestrix::profile {

// A name's position is the index used in phase_calls and phase_durations, so a new phase needs its
// name at the same position and a larger kPhaseCount.
const char* phase_name(size_t phase) {
  static constexpr const char* kNames[kPhaseCount] = {"packet_envelope", "message_copy", "usercmd",
                                                      "other_messages",  "delta_decode", "full_decode",
                                                      "full_apply",      "delta_apply"};
  return phase < kPhaseCount ? kNames[phase] : "?";
}

bool profiling_enabled() { return std::getenv("TERVANDOLO_PROFILE") != nullptr; }

namespace {
// Nanoseconds to fractional milliseconds: 1,500,000 ns gives 1.5.
double ms(Duration d) { return static_cast<double>(d.count()) / 1e6; }
}  // namespace

std::string loop_profile_lines(const LoopProfile& p, std::string_view pass, uint64_t offset, Duration loop_time) {
  const std::string name(pass);
  char buf[640];
  std::snprintf(buf, sizeof buf,
                "[tervandolo-profile] pass=%s offset=%llu loop_ms=%.3f frames=%llu skipped_frames=%llu "
                "snappy_frames=%llu snappy_input_bytes=%llu snappy_output_bytes=%llu snappy_ms=%.3f "
                "entity_messages=%llu entity_parse_ms=%.3f entity_collect_ms=%.3f\n",
                name.c_str(), static_cast<unsigned long long>(offset), ms(loop_time),
                static_cast<unsigned long long>(p.frames), static_cast<unsigned long long>(p.skipped_frames),
                static_cast<unsigned long long>(p.snappy_frames),
                static_cast<unsigned long long>(p.snappy_input_bytes),
                static_cast<unsigned long long>(p.snappy_output_bytes), ms(p.snappy),
                static_cast<unsigned long long>(p.entity_messages), ms(p.entity_parse), ms(p.entity_collect));
  std::string out = buf;
  for (size_t i = 0; i < kPhaseCount; ++i) {
    std::snprintf(buf, sizeof buf, "[tervandolo-profile] pass=%s phase=%s calls=%llu ms=%.3f\n", name.c_str(),
                  phase_name(i), static_cast<unsigned long long>(p.phase_calls[i]), ms(p.phase_durations[i]));
    out += buf;
  }
  return out;
}

void write_stderr_line(std::string_view line) {
  size_t done = 0;
  // write may take only part of the bytes, so the loop goes on from `done`; an error or a zero
  // result drops the rest silently.
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void report_loop_profile(const LoopProfile& profile, std::string_view pass, uint64_t offset,
                         std::optional<Clock::time_point> start) {
  if (!start) return;
  // The clock is read before the lines are formatted, so loop_ms leaves out the cost of reporting.
  write_stderr_lines(loop_profile_lines(profile, pass, offset, Clock::now() - *start));
}

void write_stderr_lines(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    // Without a further line feed, find gives npos and min picks the last byte, so a last line
    // without one is still written. size() - 1 cannot wrap, because the loop is entered only for
    // non-empty text.
    const size_t end = std::min(text.find('\n', begin), text.size() - 1) + 1;
    write_stderr_line(text.substr(begin, end - begin));
    begin = end;
  }
}

}  // namespace kestrix::profile
