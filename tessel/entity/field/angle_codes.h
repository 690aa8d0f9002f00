// Angle codes of the QAngle wire forms: n-bit codes on the circle and the 20-bit precise form,
// decoded as the game does and encoded to the nearest code so decoded angles re-encode exactly.
#pragma once

#include <cstdint>

namespace tessel::entity {

// (code * 360) / 2^n in float arithmetic.
float angle_of(uint64_t code, uint32_t n);
// Nearest n-bit code of an angle, wrapped modulo 2^n (-90 at 8 bits is 192); 0 when n is 0.
uint64_t angle_code(float angle, uint32_t n);

// "qangle_precise": (float)(code * 360) * 2^-20 - 180. The recordings store the angle
// shifted by 180, so the 20-bit code covers -180..180.
// Inline: the eye angles of every player in every tick go through it.
inline float precise_angle_of(uint32_t code) {
  return static_cast<float>(static_cast<uint32_t>(code * 360u)) * (1.0f / 1048576.0f) - 180.0f;
}
// Nearest 20-bit code of an angle (wrapping at +-180).
uint32_t precise_angle_code(float angle);

}  // namespace tessel::entity
