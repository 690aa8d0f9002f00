// Applies decoded user commands to their player slot's input state and to the extraction's
// counters, per-bit statistics and record lists; closes slots at tick changes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "dezi_zizozude_verizure/input_command/input_records.h"
#include "dezi_zizozude_verizure/input_command/slot_state.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_full_messages.h"

namespace dezi::input_command {

using tessel::proto::ButtonsPb;
using tessel::proto::SubtickMovePb;

// Everything the extraction collects; the report is built from it.
struct InputRecording {
  InputCounters counters;
  uint64_t observed_mask = 0;
  std::optional<float> subtick_when_min;
  std::optional<float> subtick_when_max;
  std::map<int32_t, SlotState> slots;
  std::map<uint32_t, ObservedBitStats> observed_bits;
  std::map<int32_t, uint64_t> weaponselect_values;  // value -> requests
  std::map<int32_t, uint64_t> impulse_values;       // value -> commands
  std::vector<ButtonEdge> button_edges;
  std::vector<WeaponSelectRequest> weaponselect_requests;
  std::vector<ImpulseCommand> impulse_commands;
  std::vector<HandednessChange> handedness_changes;
  std::vector<RawCommandEvidence> raw_evidence;
  std::vector<PlayerIdentityUpdate> player_identity_updates;
  std::vector<SubtickDecodeErrorSample> subtick_decode_error_samples;
};

// One decoded command as the extractor hands it over. Absent optionals were not transmitted.
// Pointers and spans are lent for the call.
struct DecodedCommand {
  uint32_t tick = 0;
  uint64_t command_index = 0;
  const tessel::proto::CMsgServerUserCmd* message = nullptr;  // slot, numbers and ticks
  CommandEncoding encoding = CommandEncoding::Full;
  const ButtonsPb* buttons = nullptr;
  std::optional<int32_t> impulse;
  std::optional<int32_t> weaponselect;
  std::optional<int32_t> mousedx;
  std::optional<int32_t> mousedy;
  std::optional<bool> left_hand_desired;
  // The slot's new subtick list, swapped in (the vector gets the old list back); null keeps
  // the slot's list as it is.
  std::vector<SubtickMovePb>* new_subtick_moves = nullptr;
  std::span<const SubtickMovePb> subtick_evidence;  // the steps this command updated
  std::span<const tessel::proto::wire::ProtoBytes> raw_payloads;  // subtick delta payloads
};

class CommandRecorder {
 public:
  explicit CommandRecorder(bool include_evidence) : include_evidence_(include_evidence) {}

  // Never fails: a command without a usable slot only counts as such.
  void record_decoded_command(const DecodedCommand& command);

  // The slot's current subtick list; empty for a slot not seen yet.
  std::span<const SubtickMovePb> current_subtick_moves(int32_t slot) const;
  // Closes `tick` on every slot, ascending.
  void flush_all(uint32_t tick);
  // Identity reset of an existing slot; false when the slot has no state yet.
  bool reset_identity(int32_t slot, uint32_t tick);

  bool include_evidence() const { return include_evidence_; }
  InputRecording& recording() { return rec_; }
  const InputRecording& recording() const { return rec_; }

 private:
  ObservedBitStats& bit_stats(uint32_t bit);
  void record_edges(const DecodedCommand& c, const CommandRef& ref, const SlotState& slot);
  void record_subtick_stats(const DecodedCommand& c, SlotState& slot, std::vector<RawSubtickEvidence>* evidence);

  bool include_evidence_;
  InputRecording rec_;
};

}  // namespace dezi::input_command
