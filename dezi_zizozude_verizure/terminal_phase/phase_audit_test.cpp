/*
 * Checks how integer field values become phase numbers, and how a PhaseAudit gathers, validates
 * and prints them. The audit tests build their input through audit_of, which records value and
 * tick pairs in list order, so a test can present ticks out of order. Validation and JSON output
 * are then checked on the accumulated state rather than on single values.
 */
#include "dezi_zizozude_verizure/terminal_phase/phase_audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dezi::terminal_phase {
namespace {

using tessel::entity::FieldValue;

// A value counts as a phase when it is an integer that fits int32_t, whatever its width or sign.
// Unsigned 2147483647 is accepted, while 2147483648 gives nullopt instead of wrapping to
// INT32_MIN. A boolean or a float is refused even though it could be converted.
TEST(PhaseValue, AcceptedKindsAndRanges) {
  struct Case {
    std::string name;
    FieldValue value;
    std::optional<int32_t> phase;
  };
  const std::vector<Case> cases = {
      {"signed 8", FieldValue(int8_t{-5}), -5},
      {"signed 16", FieldValue(int16_t{5}), 5},
      {"signed 32", FieldValue(int32_t{INT32_MIN}), INT32_MIN},
      {"signed 64 in range", FieldValue(int64_t{5}), 5},
      {"signed 64 above i32", FieldValue(int64_t{2147483648LL}), std::nullopt},
      {"signed 64 below i32", FieldValue(int64_t{-2147483649LL}), std::nullopt},
      {"unsigned 8", FieldValue(uint8_t{255}), 255},
      {"unsigned 16", FieldValue(uint16_t{65535}), 65535},
      {"unsigned 32 at limit", FieldValue(uint32_t{2147483647u}), 2147483647},
      {"unsigned 32 above limit", FieldValue(uint32_t{2147483648u}), std::nullopt},
      {"unsigned 64 at limit", FieldValue(uint64_t{0x7fffffff}), 0x7fffffff},
      {"unsigned 64 above limit", FieldValue(uint64_t{0x80000000}), std::nullopt},
      {"boolean", FieldValue(true), std::nullopt},
      {"float", FieldValue(5.0f), std::nullopt},
      {"string", FieldValue(std::string("5")), std::nullopt},
      {"vector", FieldValue(std::array<float, 3>{5, 5, 5}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(phase_value(c.value), c.phase);
    // Writing a phase back must keep the kind, so the uint8 255 becomes a uint8 3 and not an int32
    // 3. Refused kinds are left out because they have no phase to replace.
    if (c.phase) {
      const FieldValue live = with_phase(c.value, 3);
      EXPECT_EQ(live.kind(), c.value.kind());
      EXPECT_EQ(phase_value(live), 3);
    }
  }
}

PhaseAudit audit_of(const std::vector<std::pair<FieldValue, uint32_t>>& seen) {
  PhaseAudit a;
  for (const auto& [v, tick] : seen) a.record(v, tick);
  return a;
}

// Ticks are tracked as minimum and maximum, not by arrival: live values come at 160 and then 90,
// and the first live tick is 90. The int32 5 and the uint32 5 share one key. The float adds to
// fields_seen and invalid_fields but not to values, so the counts there sum to 5 of the 6 fields.
TEST(PhaseAudit, RecordsCountsAndTicks) {
  const PhaseAudit a = audit_of({{FieldValue(int32_t{0}), 1},
                                 {FieldValue(int32_t{3}), 160},
                                 {FieldValue(int32_t{5}), 300},
                                 {FieldValue(int32_t{3}), 90},
                                 {FieldValue(uint32_t{5}), 250},
                                 {FieldValue(5.0f), 10}});
  EXPECT_EQ(a.fields_seen, 6u);
  EXPECT_EQ(a.values, (std::map<int32_t, uint64_t>{{0, 1}, {3, 2}, {5, 2}}));
  EXPECT_EQ(a.first_live_tick, 90u);
  EXPECT_EQ(a.first_terminal_tick, 250u);
  EXPECT_EQ(a.last_terminal_tick, 300u);
  EXPECT_EQ(a.terminal_fields, 2u);
  EXPECT_EQ(a.invalid_fields, 1u);
}

// A live phase must be strictly earlier than the first terminal one: live at 99 and terminal at
// 100 passes, both at 100 fails. An invalid field is reported ahead of a missing live phase.
TEST(PhaseAudit, Validate) {
  constexpr const char* kInvalid = "unsupported m_gamePhase field encoding";
  constexpr const char* kNoLive = "terminal phase has no earlier observed live phase; refusing to invent match state";
  struct Case {
    std::string name;
    std::vector<std::pair<FieldValue, uint32_t>> seen;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"nothing seen", {}, ""},
      {"no terminal, no live", {{FieldValue(int32_t{1}), 5}}, ""},
      {"live at 99, terminal at 100", {{FieldValue(int32_t{3}), 99}, {FieldValue(int32_t{5}), 100}}, ""},
      {"live and terminal at 100", {{FieldValue(int32_t{3}), 100}, {FieldValue(int32_t{5}), 100}}, kNoLive},
      {"terminal only", {{FieldValue(int32_t{5}), 100}}, kNoLive},
      {"live only after terminal", {{FieldValue(int32_t{5}), 100}, {FieldValue(int32_t{3}), 200}}, kNoLive},
      {"unsigned 32 of 2^31", {{FieldValue(uint32_t{2147483648u}), 1}}, kInvalid},
      {"invalid wins over missing live", {{FieldValue(true), 1}, {FieldValue(int32_t{5}), 100}}, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = audit_of(c.seen).validate();
    if (c.error.empty()) {
      EXPECT_TRUE(s.has_value()) << s.error().message();
    } else {
      // Must be the fatal form, because the next line reads the error, which exists only on
      // failure.
      ASSERT_FALSE(s.has_value());
      EXPECT_EQ(s.error().message(), c.error);
    }
  }
}

// Ticks that were not observed print as null. Phases 10 and -1 are counted but set no tick, so
// first_live_tick is 4 and not 2.
TEST(PhaseAudit, JsonForm) {
  PhaseAudit a = audit_of({{FieldValue(int32_t{10}), 7}, {FieldValue(int32_t{3}), 4}, {FieldValue(int32_t{-1}), 2}});
  std::string out;
  json::JsonWriter w(out);
  write_phase_audit(w, a);
  // Numeric order of the phase keys: -1, 3, 10 (not text order).
  EXPECT_EQ(out,
            R"({"fields_seen":3,"values":{"-1":1,"3":1,"10":1},"first_live_tick":4,"first_terminal_tick":null,)"
            R"("last_terminal_tick":null,"terminal_fields":0,"invalid_fields":0})");
}

}  // namespace
}  // namespace dezi::terminal_phase
