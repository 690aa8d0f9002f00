// Message kinds: a game message id (0..453) mapped to a compact kind number, 1..188 for the
// 188 known ids in ascending order and 0 for every other id. Both passes classify the inner
// messages of a packet with it.
#pragma once

#include <cstdint>

namespace kestrix::second_pass {

inline constexpr uint32_t kMessageKindTableSize = 454;
inline constexpr uint8_t kKnownMessageKinds = 188;

// Kinds the first pass acts on.
inline constexpr uint8_t kKindServerInfo = 14;          // id 40
inline constexpr uint8_t kKindCreateStringTable = 18;   // id 44
inline constexpr uint8_t kKindUpdateStringTable = 19;   // id 45
inline constexpr uint8_t kKindClearAllStringTables = 25;  // id 51
inline constexpr uint8_t kKindGameEventList = 100;      // id 205

uint8_t message_kind_of(uint32_t message_id);

}  // namespace kestrix::second_pass
