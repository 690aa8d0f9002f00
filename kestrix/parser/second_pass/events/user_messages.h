// The game's user messages about players that no entity prop holds: rank changes
// ("rank_update" rows), item drops and end-of-match items (records), the end-of-match players
// and bullet hits ("player_bullet_hit" rows).
#pragma once

#include <cstdint>
#include <span>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// Each fails with MalformedMessage when its message does not decode; nothing of it is kept.
// CS_UM_ServerRankUpdate
Status handle_rank_update(SecondPassParser& parser, std::span<const uint8_t> payload);
// CS_UM_SendPlayerItemDrops
Status handle_item_drops(SecondPassParser& parser, std::span<const uint8_t> payload);
// CS_UM_EndOfMatchAllPlayersData
Status handle_end_of_match_data(SecondPassParser& parser, std::span<const uint8_t> payload);
// GE_PlayerBulletHitId
Status handle_player_bullet_hit(SecondPassParser& parser, std::span<const uint8_t> payload);

}  // namespace kestrix::second_pass
