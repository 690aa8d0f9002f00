// The game's team numbers, as controllers, pawns and team entities carry them in m_iTeamNum,
// and the parser's slots for the team entities of spectators, terrorists and counter-terrorists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrix::second_pass {

inline constexpr uint32_t kTeamSpectator = 1;
inline constexpr uint32_t kTeamTerrorist = 2;
inline constexpr uint32_t kTeamCounterTerrorist = 3;

inline constexpr size_t kTeamSlots = kTeamCounterTerrorist - kTeamSpectator + 1;
constexpr bool has_team_slot(uint32_t team) { return team >= kTeamSpectator && team <= kTeamCounterTerrorist; }
constexpr size_t team_slot(uint32_t team) { return team - kTeamSpectator; }

}  // namespace kestrix::second_pass
