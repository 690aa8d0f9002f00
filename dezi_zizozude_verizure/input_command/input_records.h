// Records that the user-command recording fills and the input-track report serializes,
// fields in their report order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dezi::input_command {

// How a command was transmitted.
enum class CommandEncoding : uint8_t { Full, Delta };
std::string_view encoding_text(CommandEncoding encoding);  // "full" / "delta"

// Where an edge was read from.
enum class EdgeSource : uint8_t { Subtick, ButtonState };
std::string_view edge_source_text(EdgeSource source);  // "subtick" / "button_state"

// The fields that open every per-command record.
struct CommandRef {
  // The report writes these fields flat at the start of each record that holds a CommandRef, ahead
  // of the record's own fields.
  uint32_t demo_tick = 0;
  int32_t player_slot = 0;
  uint64_t command_index = 0;
  int32_t cmd_number = 0;
  // Optional so that a missing tick stays distinct from tick 0.
  std::optional<int32_t> server_tick_executed;
  std::optional<int32_t> client_tick;
  CommandEncoding encoding = CommandEncoding::Full;
  friend bool operator==(const CommandRef&, const CommandRef&) = default;
};

// One press or release of one button bit. Unlike the other per-command records it carries its own
// tick, slot and command index instead of a CommandRef, so encoding and cmd_number are not
// available here.
struct ButtonEdge {
  uint32_t demo_tick = 0;
  int32_t player_slot = 0;
  uint64_t command_index = 0;
  uint16_t edge_ordinal = 0;
  uint32_t bit = 0;
  bool pressed = false;
  // Empty when the edge has no time, which is different from a time of 0.
  std::optional<float> when;
  EdgeSource source = EdgeSource::Subtick;
};

struct WeaponSelectRequest {
  CommandRef command;
  int32_t weaponselect = 0;
};

struct ImpulseCommand {
  CommandRef command;
  int32_t impulse = 0;
};

// Keeps both sides of the change, so a reader needs no earlier record to see the direction.
struct HandednessChange {
  CommandRef command;
  bool previous_left_hand_desired = false;
  bool left_hand_desired = false;
};

// Each word is optional by itself, so an update that carried only some of the three words can be
// told from one that carried zeros.
struct RawButtonUpdateEvidence {
  std::optional<std::string> buttonstate1_hex;
  std::optional<std::string> buttonstate2_hex;
  std::optional<std::string> buttonstate3_hex;
};

struct RawSubtickEvidence {
  std::optional<std::string> button_mask_hex;
  std::optional<bool> pressed;
  std::optional<float> when;
  std::optional<float> analog_forward_delta;
  std::optional<float> analog_left_delta;
  std::optional<float> pitch_delta;
  std::optional<float> yaw_delta;
};

// Pairs what a command sent with a plain value next to it: the raw_* fields are optional and empty
// when nothing was sent, while fields such as impulse or mousedx always hold a value. An empty
// raw_impulse_update beside impulse 0 therefore differs from a sent 0.
struct RawCommandEvidence {
  CommandRef command;
  std::optional<RawButtonUpdateEvidence> raw_button_update;
  std::optional<int32_t> raw_impulse_update;
  int32_t impulse = 0;
  std::optional<int32_t> raw_weaponselect_update;
  int32_t weaponselect = 0;
  std::optional<bool> raw_left_hand_desired_update;
  bool left_hand_desired = false;
  std::optional<int32_t> raw_mousedx_update;
  std::optional<int32_t> raw_mousedy_update;
  int32_t mousedx = 0;
  int32_t mousedy = 0;
  std::string buttonstate1_hex;
  std::string buttonstate2_hex;
  std::string buttonstate3_hex;
  std::string rising_mask_hex;
  std::string falling_mask_hex;
  // Kept as a list because one command can carry several subtick payloads; their order is
  // preserved.
  std::vector<std::string> raw_subtick_delta_payloads_hex;
  std::vector<RawSubtickEvidence> subtick_updates;
};

// Statistics of one button bit over every command that showed it.
struct ObservedBitStats {
  uint32_t bit = 0;
  std::string_view name;            // from the known-button table, else "UNKNOWN"
  std::string_view common_binding;  // empty for unknown bits
  // Indexed by state code, 0 to 7. The report writes the counts in this order and lists the
  // matching code names under state_codes, so the size must stay in step with that list.
  std::array<uint64_t, 8> state_code_counts{};
  uint64_t rising_commands = 0;
  uint64_t falling_commands = 0;
  uint64_t subtick_pressed = 0;
  uint64_t subtick_released = 0;
  uint64_t subtick_pressed_missing = 0;

  // Use this to start the statistics of a bit, since a default-constructed object has an empty
  // name and bit 0.
  static ObservedBitStats make(uint32_t bit);
};

struct PlayerIdentityUpdate {
  uint32_t demo_tick = 0;
  int32_t player_slot = 0;
  uint64_t xuid = 0;
  uint64_t steamid = 0;
  std::string name;
};

struct SubtickDecodeErrorSample {
  uint32_t demo_tick = 0;
  int32_t player_slot = -1;  // -1: the command had no slot
  std::vector<std::string> payloads_hex;
};

// Every counter of the extraction, named as in the report.
struct InputCounters {
  uint64_t svc_usercmd_messages = 0;
  uint64_t commands = 0;
  // Each command falls into exactly one of full, delta and empty, so these three add up to
  // commands. A command that fails to decode still counts under its kind.
  uint64_t full_commands = 0;
  uint64_t delta_commands = 0;
  uint64_t empty_commands = 0;
  uint64_t button_updates = 0;
  uint64_t subtick_steps = 0;
  uint64_t subtick_button_steps = 0;
  uint64_t subtick_without_button = 0;
  uint64_t subtick_pressed_missing = 0;
  uint64_t subtick_when_missing = 0;
  uint64_t subtick_when_non_finite = 0;
  uint64_t subtick_when_below_zero = 0;
  uint64_t subtick_when_above_one = 0;
  uint64_t subtick_when_out_of_order = 0;
  uint64_t commands_without_player_slot = 0;
  uint64_t full_decode_errors = 0;
  uint64_t delta_sanitize_errors = 0;
  uint64_t delta_decode_errors = 0;
  uint64_t subtick_decode_errors = 0;
  uint64_t weaponselect_updates = 0;
  uint64_t impulse_updates = 0;
  uint64_t left_hand_desired_updates = 0;
  uint64_t mouse_updates = 0;
  uint64_t mouse_nonzero_commands = 0;

  // Derived on each call, so it cannot drift from its parts. With 1 full, 2 sanitize, 0 delta and
  // 3 subtick errors it gives 6. Commands without a player slot and odd subtick times are not part
  // of it.
  uint64_t decode_errors() const {
    return full_decode_errors + delta_sanitize_errors + delta_decode_errors + subtick_decode_errors;
  }
};

}  // namespace dezi::input_command
