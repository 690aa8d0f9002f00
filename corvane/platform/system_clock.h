// The precise system clock, and the sleeps of the shell's polling loops behind one seam so
// tests can run them without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace corvane::platform {

using uint128 = unsigned __int128;

// Nanoseconds since 1970-01-01 UTC; 0 when the clock is earlier.
uint128 nanos_since_epoch();
// Whole seconds since 1970-01-01 UTC; 0 when the clock is earlier.
uint64_t seconds_since_epoch();

std::string to_decimal(uint128 value);

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// Sleeps the calling thread.
Sleeper real_sleeper();

}  // namespace corvane::platform
