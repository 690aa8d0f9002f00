#include "tessel/entity/field/angle_codes.h"

#include <cmath>
#include <initializer_list>

namespace tessel::entity {
namespace {

// Distance of two angles on the circle, in degrees.
double angular_error(double a, double b) {
  double e = std::fmod(std::fabs(a - b), 360.0);
  return std::fmin(e, 360.0 - e);
}

}  // namespace

// Pitch/yaw and scaled angles: (c * 360) / 2^n.
float angle_of(uint64_t code, uint32_t n) {
  // 2^n below 64 is a shift (exactly what ldexp gives) and saves a library call per value.
  const float scale = n < 64 ? static_cast<float>(uint64_t{1} << n) : std::ldexp(1.0f, static_cast<int>(n));
  return (static_cast<float>(code) * 360.0f) / scale;
}

// Nearest code of an angle on the n-bit circle, wrapped modulo 2^n (so -90 at 8 bits is 192).
uint64_t angle_code(float angle, uint32_t n) {
  if (n == 0) return 0;
  double scaled = std::nearbyint(static_cast<double>(angle) / 360.0 * std::ldexp(1.0, static_cast<int>(n)));
  if (!std::isfinite(scaled)) return 0;
  const double modulus = std::ldexp(1.0, static_cast<int>(n));
  double wrapped = std::fmod(scaled, modulus);
  if (wrapped < 0) wrapped += modulus;
  uint64_t c = static_cast<uint64_t>(wrapped);
  // Settle on the code whose decoded angle is nearest (float rounding of the decode side).
  const uint64_t mask = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  uint64_t best = c;
  double best_err = angular_error(angle_of(c, n), angle);
  for (uint64_t d : {(c - 1) & mask, (c + 1) & mask}) {
    double err = angular_error(angle_of(d, n), angle);
    if (err < best_err) {
      best = d;
      best_err = err;
    }
  }
  return best;
}

uint32_t precise_angle_code(float angle) {
  double scaled = std::nearbyint((static_cast<double>(angle) + 180.0) / 360.0 * 1048576.0);
  if (!std::isfinite(scaled)) return 0;
  int64_t c = static_cast<int64_t>(std::fmod(scaled, 1048576.0));
  if (c < 0) c += 1048576;
  uint32_t best = static_cast<uint32_t>(c);
  double best_err = angular_error(precise_angle_of(best), angle);
  for (uint32_t d : {(best - 1) & 0xFFFFFu, (best + 1) & 0xFFFFFu}) {
    double err = angular_error(precise_angle_of(d), angle);
    if (err < best_err) {
      best = d;
      best_err = err;
    }
  }
  return best;
}

}  // namespace tessel::entity
