// Network and server messages that keep a segment's own state in step: the net tick, the
// server's tick interval, string-table creates, updates and releases, voice packets (kept as
// records) and console-variable changes ("server_cvar" rows).
#pragma once

#include <cstdint>
#include <span>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// net_Tick
Status handle_net_tick(SecondPassParser& parser, std::span<const uint8_t> payload);
// svc_ServerInfo
Status handle_server_info(SecondPassParser& parser, std::span<const uint8_t> payload);
// svc_CreateStringTable
Status handle_create_string_table(SecondPassParser& parser, std::span<const uint8_t> payload);
// svc_UpdateStringTable
Status handle_update_string_table(SecondPassParser& parser, std::span<const uint8_t> payload);
// svc_ClearAllStringTables
void release_string_tables(SecondPassParser& parser);
// svc_VoiceData; one that does not decode is dropped without an error.
Status handle_voice_data(SecondPassParser& parser, std::span<const uint8_t> payload);
// net_SetConVar
Status handle_set_convar(SecondPassParser& parser, std::span<const uint8_t> payload);

}  // namespace kestrix::second_pass
