// Game-phase audit of a demo: how often each m_gamePhase value of the game-rules entity was
// seen and when the live (3) and terminal (5) phases appear, plus the check that a repair
// may proceed and the audit's JSON form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/json/json_writer.h"
#include "tessel/entity/field/field_value.h"

namespace dezi::terminal_phase {

inline constexpr int32_t kLivePhase = 3;
inline constexpr int32_t kTerminalPhase = 5;

struct PhaseAudit {
  uint64_t fields_seen = 0;
  std::map<int32_t, uint64_t> values;
  std::optional<uint32_t> first_live_tick;
  std::optional<uint32_t> first_terminal_tick;
  std::optional<uint32_t> last_terminal_tick;
  uint64_t terminal_fields = 0;
  uint64_t invalid_fields = 0;
  friend bool operator==(const PhaseAudit&, const PhaseAudit&) = default;

  // Records one offered value at `tick` (0 before the first tick); returns its phase number,
  // or none for an unsupported encoding (counted in invalid_fields).
  std::optional<int32_t> record(const tessel::entity::FieldValue& value, uint32_t tick);

  // "unsupported m_gamePhase field encoding" when any value was invalid; "terminal phase has
  // no earlier observed live phase; refusing to invent match state" when a terminal value
  // has no strictly earlier live value.
  Status validate() const;
};

// The phase number of a value: every signed 8/16/32 and unsigned 8/16 value, signed 64 and
// unsigned 32/64 values within i32 range (unsigned up to 0x7fffffff); none for other kinds.
std::optional<int32_t> phase_value(const tessel::entity::FieldValue& value);

// A value of the same kind as `like` holding `phase` (like must be one phase_value accepts).
tessel::entity::FieldValue with_phase(const tessel::entity::FieldValue& like, int32_t phase);

// Writes the audit as an object; "values" keys are decimal texts in ascending numeric order.
void write_phase_audit(json::JsonWriter& w, const PhaseAudit& audit);

}  // namespace dezi::terminal_phase
