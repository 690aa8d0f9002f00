/*
 * Reads the real-time clock as 128-bit nanoseconds, derives whole seconds from that, and writes
 * such values in decimal.
 */
#include "corvane/platform/system_clock.h"

#include <string>
#include <thread>

namespace corvane::platform {

uint128 nanos_since_epoch() {
  timespec now{};
  // A failed clock read gives 0 too.
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<uint128>(now.tv_sec) * 1000000000u + static_cast<uint128>(now.tv_nsec);
}

uint64_t seconds_since_epoch() { return static_cast<uint64_t>(nanos_since_epoch() / 1000000000u); }

std::string to_decimal(uint128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value > 0) {
    // Digits come out lowest first, so each goes in front: 120 grows as "0", "20", "120".
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

Sleeper real_sleeper() {
  return [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
}

}  // namespace corvane::platform
