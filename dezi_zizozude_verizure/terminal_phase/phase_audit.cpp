/*
 * Turns stored field values into phase numbers, gathers statistics on them and decides whether a
 * repair may go ahead. record() is called for each value and relies on phase_value() to accept or
 * reject its kind. validate() and write_phase_audit() only read what has been gathered, so they
 * belong after the last record().
 */
#include "dezi_zizozude_verizure/terminal_phase/phase_audit.h"

#include <algorithm>
#include <limits>
#include <string>
#include <variant>

namespace dezi::terminal_phase {
namespace {

using tessel::entity::FieldValue;

template <typename T>
std::optional<int32_t> within_i32(T v) {
  // Unsigned types need their own branch: compared with a uint32_t, the negative minimum would
  // convert to 2147483648 and make small values look out of range.
  if constexpr (std::is_signed_v<T>) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  } else {
    // For uint8_t the cast limit becomes 255 and for uint16_t 65535, so no value of the narrow
    // types is refused.
    if (v > static_cast<T>(std::numeric_limits<int32_t>::max())) return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

std::optional<int32_t> phase_value(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<int32_t> {
        using T = std::decay_t<decltype(v)>;
        // bool counts as an integral type in C++, so it has to be excluded by name.
        if constexpr (std::is_same_v<T, bool> || !std::is_integral_v<T>) {
          return std::nullopt;
        } else {
          return within_i32(v);
        }
      },
      value.storage());
}

FieldValue with_phase(const FieldValue& like, int32_t phase) {
  return std::visit(
      [phase](const auto& v) -> FieldValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool> || !std::is_integral_v<T>) {
          return FieldValue(phase);  // not reached: only accepted kinds are rewritten
        } else {
          // The phase must fit the kind of `like`, as the cast doesn't check: 5 is kept in a
          // uint8_t, but 300 would become 44.
          return FieldValue(static_cast<T>(phase));
        }
      },
      like.storage());
}

std::optional<int32_t> PhaseAudit::record(const FieldValue& value, uint32_t tick) {
  // Counted before the kind is checked, so fields_seen equals invalid_fields plus the sum of all
  // counts in values.
  ++fields_seen;
  const std::optional<int32_t> phase = phase_value(value);
  if (!phase) {
    ++invalid_fields;
    return std::nullopt;
  }
  ++values[*phase];
  if (*phase == kLivePhase) {
    // Taking the minimum makes the result independent of call order: ticks 30 and then 20 give 20.
    first_live_tick = first_live_tick ? std::min(*first_live_tick, tick) : tick;
  } else if (*phase == kTerminalPhase) {
    ++terminal_fields;
    first_terminal_tick = first_terminal_tick ? std::min(*first_terminal_tick, tick) : tick;
    last_terminal_tick = last_terminal_tick ? std::max(*last_terminal_tick, tick) : tick;
  }
  return phase;
}

Status PhaseAudit::validate() const {
  if (invalid_fields > 0) return Error::make(ErrorKind::Verification, "unsupported m_gamePhase field encoding");
  if (!first_terminal_tick) return ok();
  // The comparison is strict, so live and terminal values first seen in the same tick don't pass.
  if (first_live_tick && *first_live_tick < *first_terminal_tick) return ok();
  return Error::make(ErrorKind::Verification,
                     "terminal phase has no earlier observed live phase; refusing to invent match state");
}

void write_phase_audit(json::JsonWriter& w, const PhaseAudit& audit) {
  w.begin_object();
  w.field("fields_seen", audit.fields_seen);
  w.key("values");
  w.begin_object();
  for (const auto& [phase, count] : audit.values) w.field(std::to_string(phase), count);
  w.end_object();
  w.field("first_live_tick", audit.first_live_tick);
  w.field("first_terminal_tick", audit.first_terminal_tick);
  w.field("last_terminal_tick", audit.last_terminal_tick);
  w.field("terminal_fields", audit.terminal_fields);
  w.field("invalid_fields", audit.invalid_fields);
  w.end_object();
}

}  // namespace dezi::terminal_phase
