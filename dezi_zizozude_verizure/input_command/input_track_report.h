// InputTrackReport: the input-track report built from an extraction's recording, and its
// JSON form (keys in report order; compact, or indented by two spaces per level).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/input_command/command_recorder.h"
#include "dezi_zizozude_verizure/input_command/input_records.h"

namespace dezi::input_command {

inline constexpr uint32_t kInputTrackFormatVersion = 10;

inline constexpr std::string_view kCarrierText =
    "svc_UserCmds(76).commands[].data|delta_data -> CCSGOUserCmdPB.left_hand_desired + "
    "base.buttons_pb/subtick_moves/impulse/weaponselect/mousedx/mousedy";
inline constexpr std::string_view kButtonStateModelText =
    "three bit planes of EInButtonState; state1=final held, rising=state3|(state1&state2), "
    "falling=state3|(!state1&state2)";
inline constexpr std::string_view kSubtickDeltaModelText =
    "stateful codegen-delta list; wire-type 7 field number declares length, indexed elements are sparse, "
    "only updated elements are new subtick evidence";

struct EncodedTrack {
  int32_t slot = 0;
  uint64_t changes = 0;
  std::string encoded;
};

struct EncodedMouseTrack {
  int32_t slot = 0;
  uint64_t samples = 0;
  std::string encoded;
};

struct SlotInputStats {
  int32_t slot = 0;
  uint64_t commands = 0;
  uint64_t button_updates = 0;
  std::string final_buttonstate1_hex;
  std::string final_buttonstate2_hex;
  std::string final_buttonstate3_hex;
  int32_t final_impulse = 0;
  bool final_left_hand_desired = false;
};

struct WeaponSelectValueStats {
  int32_t weaponselect = 0;
  uint64_t requests = 0;
};

struct ImpulseValueStats {
  int32_t impulse = 0;
  uint64_t commands = 0;
};

// The known-button table and the state-code names are constant and written from their
// tables; everything else is held here.
struct InputTrackReport {
  uint32_t format_version = kInputTrackFormatVersion;
  std::string source_demo;
  uint64_t source_bytes = 0;
  double elapsed_seconds = 0.0;
  InputCounters counters;
  std::optional<float> subtick_when_min;
  std::optional<float> subtick_when_max;
  std::vector<SubtickDecodeErrorSample> subtick_decode_error_samples;
  std::string observed_mask_hex;
  std::vector<ObservedBitStats> observed_bits;
  std::vector<WeaponSelectRequest> weaponselect_requests;
  std::vector<WeaponSelectValueStats> weaponselect_values;
  std::vector<ImpulseCommand> impulse_commands;
  std::vector<ImpulseValueStats> impulse_values;
  std::vector<HandednessChange> handedness_changes;
  std::vector<EncodedMouseTrack> mouse_tracks;
  std::vector<ButtonEdge> button_edges;
  std::vector<PlayerIdentityUpdate> player_identity_updates;
  std::vector<SlotInputStats> slot_stats;
  std::vector<EncodedTrack> tracks;
  std::vector<RawCommandEvidence> raw_evidence;  // left out of the JSON when empty
};

// Builds the report from a finished recording (its slots already closed for the last tick);
// the record lists are moved over.
InputTrackReport build_input_track_report(InputRecording recording, std::string source_demo, uint64_t source_bytes,
                                          double elapsed_seconds);

// Appends the compact JSON of `report` to `out`.
void append_report_json(const InputTrackReport& report, std::string& out);
// The report as JSON, indented when `pretty`; neither form ends with a line break.
std::string report_json(const InputTrackReport& report, bool pretty);

// Re-indents compact JSON: every member and element on its own line, two spaces per level,
// ": " after keys, empty containers as "{}" / "[]". The input must be compact (no spaces
// outside strings), as JsonWriter writes it.
std::string pretty_json(std::string_view compact);

}  // namespace dezi::input_command
