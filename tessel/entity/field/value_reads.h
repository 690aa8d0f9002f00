// Wire forms of entity values that more than one decoder reads: the QAngle forms, simulation
// times and binary blocks as text. The demo library's field
// decoders and the module's second pass read them here, so both consume the same bits and
// give the same values.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "tessel/entity/field/angle_codes.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::entity {

// Three presence bits, then a coordinate for each component whose bit is set (0 otherwise).
inline std::array<float, 3> read_qangle_coords(stream::SliceReader& r) {
  const bool present[3] = {r.read_bool(), r.read_bool(), r.read_bool()};
  std::array<float, 3> a{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    if (present[i]) a[i] = r.read_coordinate();
  return a;
}

// Three presence bits, then a 20-bit precise angle code for each set bit.
inline std::array<float, 3> read_qangle_precise(stream::SliceReader& r) {
  const bool present[3] = {r.read_bool(), r.read_bool(), r.read_bool()};
  std::array<float, 3> a{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i)
    if (present[i]) a[i] = precise_angle_of(static_cast<uint32_t>(r.read_bits(20)));
  return a;
}

// One component of `bits` bits: an angle code below 32 bits; at 32 bits and more a raw float
// (the recordings' angular velocities travel so, with negative values an angle code cannot
// hold), the bits past 32 read past so the next value starts where the width says.
inline float read_qangle_component(stream::SliceReader& r, uint32_t bits) {
  if (bits < 32) return angle_of(r.read_bits(bits), bits);
  const float raw = std::bit_cast<float>(static_cast<uint32_t>(r.read_bits(32)));
  if (bits > 32) r.skip_bits(bits - 32);
  return raw;
}

// Simulation times travel as tick counts. A whole number of ticks per second divides exactly
// (90 ticks at 30/s are 3.0, where multiplying by the rounded 1/30 is not); other intervals
// multiply.
class SimulationClock {
 public:
  // Not explicit: a tick interval converts to its clock.
  SimulationClock(float tick_interval = 1.0f / 64.0f) : interval_(tick_interval) {
    if (tick_interval > 0.0f) {
      const double rate = std::round(1.0 / static_cast<double>(tick_interval));
      if (rate >= 1.0 && std::fabs(rate * tick_interval - 1.0) < 1e-6) rate_ = static_cast<float>(rate);
    }
  }
  float seconds(uint32_t ticks) const {
    const auto t = static_cast<float>(ticks);
    return rate_ != 0.0f ? t / rate_ : t * interval_;
  }
  float interval() const { return interval_; }
  float rate() const { return rate_; }  // ticks per second when whole, else 0

 private:
  float interval_;
  float rate_ = 0.0f;
};

// A binary block: a var-u32 byte count (into `count`), then the bytes, as text (invalid UTF-8
// replaced). False, with nothing read past the count, when fewer bytes are left than it names.
bool read_block_text(stream::SliceReader& r, std::string& out, uint32_t& count);

}  // namespace tessel::entity
