// Services every event producer of the second pass shares: a copy of one entity prop, a
// player's fields under a key ("user_name", "user_steamid", "user_<prop>"), the current round
// number, and the "fire_bullets" rows of the bullet messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/events/event_row.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace tessel::proto::wire {
class ProtoBytes;
}

namespace kestrix::second_pass {

struct SecondPassParser;

// A new row of that name at the current frame tick.
EventRow make_event_row(const SecondPassParser& parser, std::string name);
// An optional message field as an optional value, made with `make`.
template <typename T, typename Make>
std::optional<Variant> optional_value(const std::optional<T>& v, Make make) {
  if (!v) return std::nullopt;
  return make(*v);
}
// A message text as the module's text: invalid UTF-8 replaced by U+FFFD; empty when absent.
std::string lossy_text(const std::optional<tessel::proto::wire::ProtoBytes>& v);

// A copy of entity `entity_index`'s value of `prop_id`; nothing when the index is out of
// range, the slot is empty or the entity holds no such prop.
std::optional<Variant> get_entity_prop(const SecondPassParser& parser, uint32_t prop_id, int64_t entity_index);
// A pointer to the stored value (no copy), or null.
const Variant* find_entity_prop(const SecondPassParser& parser, uint32_t prop_id, int64_t entity_index);
// The stored value of special prop `slot` (a first_pass::SpecialProp slot) on an entity, or
// null when the prop was not registered or the entity holds none.
const Variant* find_special_prop(const SecondPassParser& parser, size_t slot, int64_t entity_index);
// A world coordinate along one axis from the entity's grid cell and its offset in the cell:
// float(cell) x 512 - 16384 + offset, in single precision; nothing without a U32 cell and an
// F32 offset.
std::optional<float> cell_coordinate(const SecondPassParser& parser, size_t cell_slot, size_t offset_slot,
                                     int64_t entity_index);

// m_totalRoundsPlayed of the game-rules entity plus 1, when it is known and an I32.
std::optional<int32_t> current_round(const SecondPassParser& parser);

// "<key>_name": the player record's name under pawn index `pawn` (missing for 16383, no
// record or no name).
EventField event_player_name_field(const SecondPassParser& parser, uint32_t pawn, std::string_view key);
// "<key>_steamid": the steamid as decimal text (missing as the name).
EventField event_player_steamid_field(const SecondPassParser& parser, uint32_t pawn, std::string_view key);
// "<key>_<output name>" for every wanted player prop but "tick", "name" and "steamid".
void append_event_player_fields(const SecondPassParser& parser, uint32_t pawn, std::string_view key,
                                EventFields& out);
// The three above in that order.
void append_player_fields(const SecondPassParser& parser, uint32_t pawn, std::string_view key, EventFields& out);

// One "fire_bullets" row per CMsgTEFireBullets (GE_FireBulletsId). MalformedMessage when the
// message does not decode; nothing is appended then.
Status handle_fire_bullets(SecondPassParser& parser, std::span<const uint8_t> payload);

}  // namespace kestrix::second_pass
