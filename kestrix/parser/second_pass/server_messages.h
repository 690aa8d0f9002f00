// Network and server messages that keep a segment's own state in step: the net tick, the
// server's tick interval, string-table creates, updates and releases, voice packets (kept as
// records) and console-variable changes ("server_cvar" rows).
#pragma once

#include <cstdint>
#include <span>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::second_pass {

struct SecondPassParser;

Status handle_net_tick(SecondPassParser& parser, std::span<const uint8_t> payload);            // 4
Status handle_server_info(SecondPassParser& parser, std::span<const uint8_t> payload);         // 40
Status handle_create_string_table(SecondPassParser& parser, std::span<const uint8_t> payload); // 44
Status handle_update_string_table(SecondPassParser& parser, std::span<const uint8_t> payload); // 45
void release_string_tables(SecondPassParser& parser);                                          // 51
// A voice message that does not decode is dropped without an error.
Status handle_voice_data(SecondPassParser& parser, std::span<const uint8_t> payload);          // 47
Status handle_set_convar(SecondPassParser& parser, std::span<const uint8_t> payload);          // 6

}  // namespace kestrix::second_pass
