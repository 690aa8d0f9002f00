// Game-event rows: the legacy game-event messages turned into EventRows with their players
// resolved (name, steamid, wanted player props) and the wanted non-player props added, the
// three events held back to the end of their packet, and the two chat messages.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/second_pass/events/event_row.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// A game event waiting for the end of its packet.
struct DeferredEvent {
  std::string name;
  EventFields fields;
  int32_t tick = 0;
};
using DeferredEvents = std::vector<DeferredEvent>;

// The fields a game event's key fields lead to: "tick", then per player key (userid,
// victim, attacker, assister; entityid and userid_pawn standing in for userid) the player's
// name, steamid and wanted player props, then event_other_fields. Never fails.
EventFields build_event_row(const SecondPassParser& parser, const EventFields& key_fields);
// The wanted props that are not per player: team props as "t_<name>" and "ct_<name>", rules
// props under their name, "game_time".
void append_event_other_fields(const SecondPassParser& parser, EventFields& out);
// False for the raw player keys (userid, victim, attacker, assister and their "_pawn" forms).
bool is_kept_event_key(std::string_view name);
void remove_player_keys(EventFields& fields);
// Each I32 "hitgroup" becomes the hit group's name (or the number as text).
void name_hitgroups(EventFields& fields);

// GE_Source1LegacyGameEvent: one row per wanted event (never for "player_connect" or "server_cvar");
// "decoy_started", "inferno_expire" and "inferno_startburn" wait in `deferred`. Keys beyond
// the descriptor's are dropped. MalformedMessage when the message does not decode.
Status handle_game_event(SecondPassParser& parser, std::span<const uint8_t> payload, DeferredEvents& deferred);
// Rows for the held-back events, built with the entity state the whole packet left.
void finish_deferred_events(SecondPassParser& parser, DeferredEvents& deferred);
// UM_SayText: a "server_message" row. UM_SayText2: a "chat_message" row with the speaker.
Status handle_say_text(SecondPassParser& parser, std::span<const uint8_t> payload);
Status handle_say_text2(SecondPassParser& parser, std::span<const uint8_t> payload);

}  // namespace kestrix::second_pass
