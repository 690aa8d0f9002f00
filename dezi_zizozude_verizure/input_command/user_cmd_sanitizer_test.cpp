/*
 * Checks the rewrite of delta commands into standard encoding, first byte for byte and then by
 * feeding the result to the standard decoder. The table runs through the allocating form, which
 * itself calls the appending form, so both are exercised. The remaining tests cover appending to a
 * filled buffer and what the whole-message default means once decoded.
 */
#include "dezi_zizozude_verizure/input_command/user_cmd_sanitizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dezi_zizozude_verizure/input_command/testing/hex.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/wire/decoder.h"

namespace dezi::input_command {
namespace {

using testing::tohex;
using testing::unhex;

// The 36 bytes a marker on the base expands to, in the spacing that tohex produces, since the
// comparisons are between texts.
constexpr const char* kBaseDefaultHex =
    "1a 06 08 00 10 00 18 00 22 00 2d 00 00 00 00 35 00 00 00 00 3d 00 00 00 00 40 00 48 00 58 00 60 00 a0 01 00";

struct Case {
  const char* name;
  DeltaLevel level;
  const char* input;
  // An empty string is a valid result with no bytes, as for empty input, and is not the same as
  // none.
  std::optional<std::string> expected;  // none: no result
};

TEST(UserCmdSanitizer, RewritesIntoStandardEncoding) {
  // A key is the field number shifted left by three, plus the wire type. 4f is 9<<3|7, a marker on
  // field 9, and becomes 48 00, the same field as a varint 0. 97 01 is the varint 151, or 18<<3|7,
  // and becomes 92 01 00. A nested length has to follow its grown content: in "0a 01 1f" one byte
  // turns into eight, so the prefix 01 is rewritten as 08.
  const Case cases[] = {
      {"empty input", DeltaLevel::CsgoUserCmd, "", ""},
      {"overlong varint value shortened", DeltaLevel::CsgoUserCmd, "48 81 00", "48 01"},
      {"overlong key shortened", DeltaLevel::BaseUserCmd, "c0 00 05", "40 05"},
      {"fixed64 copied", DeltaLevel::BaseUserCmd, "09 01 02 03 04 05 06 07 08", "09 01 02 03 04 05 06 07 08"},
      {"fixed32 copied", DeltaLevel::BaseUserCmd, "2d 00 00 80 3f", "2d 00 00 80 3f"},
      {"unnested bytes copied with markers inside", DeltaLevel::BaseUserCmd, "22 01 0f", "22 01 0f"},
      {"marker on a bool of the command", DeltaLevel::CsgoUserCmd, "4f", "48 00"},
      {"marker on base is the whole-message default", DeltaLevel::CsgoUserCmd, "0f",
       std::string("0a 24 ") + kBaseDefaultHex},
      {"marker on input history is one empty element", DeltaLevel::CsgoUserCmd, "17", "12 00"},
      {"marker on upmove is 0.0", DeltaLevel::BaseUserCmd, "3f", "3d 00 00 00 00"},
      {"marker on buttons_pb is three zero states", DeltaLevel::BaseUserCmd, "1f", "1a 06 08 00 10 00 18 00"},
      {"marker on a two-byte key (subtick_moves_delta)", DeltaLevel::BaseUserCmd, "97 01", "92 01 00"},
      {"marker on consumed_server_angle_changes", DeltaLevel::BaseUserCmd, "a7 01", "a0 01 00"},
      {"base nested and sanitized", DeltaLevel::CsgoUserCmd, "0a 01 1f", "0a 08 1a 06 08 00 10 00 18 00"},
      {"buttons nested in base", DeltaLevel::CsgoUserCmd, "0a 03 1a 01 0f", "0a 04 1a 02 08 00"},
      {"subtick step floats", DeltaLevel::SubtickMove, "0f 1f 4f", "08 00 1d 00 00 00 00 4d 00 00 00 00"},
      {"field number 0", DeltaLevel::CsgoUserCmd, "00 01", std::nullopt},
      {"key truncated", DeltaLevel::CsgoUserCmd, "80", std::nullopt},
      {"key longer than ten bytes", DeltaLevel::CsgoUserCmd, "ff ff ff ff ff ff ff ff ff ff 01", std::nullopt},
      {"varint value truncated", DeltaLevel::CsgoUserCmd, "48 80", std::nullopt},
      {"fixed64 truncated", DeltaLevel::BaseUserCmd, "09 01 02 03", std::nullopt},
      {"fixed32 truncated", DeltaLevel::BaseUserCmd, "2d 00 00", std::nullopt},
      {"length past the end", DeltaLevel::BaseUserCmd, "22 05 00", std::nullopt},
      {"group start", DeltaLevel::CsgoUserCmd, "0b", std::nullopt},
      {"group end", DeltaLevel::CsgoUserCmd, "0c", std::nullopt},
      {"wire type 6", DeltaLevel::CsgoUserCmd, "0e", std::nullopt},
      {"marker on base tag 13", DeltaLevel::BaseUserCmd, "6f", std::nullopt},
      {"marker on an undeclared command tag", DeltaLevel::CsgoUserCmd, "1f", std::nullopt},
      {"marker on buttons tag 4", DeltaLevel::Buttons, "27", std::nullopt},
      {"marker on subtick tag 6", DeltaLevel::SubtickMove, "37", std::nullopt},
      {"malformed inside nested base", DeltaLevel::CsgoUserCmd, "0a 01 6f", std::nullopt},
      {"malformed inside nested buttons", DeltaLevel::CsgoUserCmd, "0a 03 1a 01 27", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = sanitize_delta_message(unhex(c.input), c.level);
    // Both must agree on having a result before either is dereferenced below.
    ASSERT_EQ(out.has_value(), c.expected.has_value());
    if (out) {
      EXPECT_EQ(tohex(*out), *c.expected);
    }
  }
}

TEST(UserCmdSanitizer, AppendsToExistingBytes) {
  // A byte already in the buffer has to survive in front of the new output; the sanitizer adds to
  // the vector and doesn't clear it.
  std::vector<uint8_t> out = {0xaa};
  ASSERT_TRUE(sanitize_delta_message(unhex("4f"), DeltaLevel::CsgoUserCmd, out));
  EXPECT_EQ(tohex(out), "aa 48 00");
}

// Ties the raw default bytes to their meaning: they must match the text above and also decode to
// explicit zeros.
TEST(UserCmdSanitizer, BaseDefaultDecodesToTheDocumentedFields) {
  EXPECT_EQ(tohex(delta_base_explicit_defaults()), kBaseDefaultHex);
  tessel::proto::DeltaBaseUserCmdPb base;
  ASSERT_TRUE(tessel::proto::decode(delta_base_explicit_defaults(), base).has_value());
  ASSERT_TRUE(base.buttons_pb.has_value());
  EXPECT_EQ(base.buttons_pb->buttonstate1, 0u);
  EXPECT_EQ(base.buttons_pb->buttonstate3, 0u);
  EXPECT_EQ(base.upmove, 0.0f);
  EXPECT_EQ(base.mousedy, 0);
  EXPECT_EQ(base.consumed_server_angle_changes, 0u);
  // The default has no bytes for these two fields, so they stay absent or empty after decoding,
  // unlike the explicit zeros above.
  EXPECT_FALSE(base.legacy_command_number.has_value());
  EXPECT_TRUE(base.subtick_moves_delta.empty());
}

// Runs both stages in the order they are used, sanitizer first, because the marker's wire type 7
// is not part of the standard encoding.
TEST(UserCmdSanitizer, SanitizedDeltaDecodesWithMarkersApplied) {
  // The single key 3f on a base: upmove present with 0.0, nothing else.
  const auto base_bytes = sanitize_delta_message(unhex("3f"), DeltaLevel::BaseUserCmd);
  ASSERT_TRUE(base_bytes.has_value());
  tessel::proto::DeltaBaseUserCmdPb base;
  ASSERT_TRUE(tessel::proto::decode(std::span<const uint8_t>(*base_bytes), base).has_value());
  EXPECT_EQ(base.upmove, 0.0f);
  // A marker on one field must not bring in the defaults of its neighbours; only a marker on the
  // whole base does that.
  EXPECT_FALSE(base.forwardmove.has_value());
  EXPECT_FALSE(base.buttons_pb.has_value());

  // The single key 0f on a command: a base with the whole-message default.
  const auto cmd_bytes = sanitize_delta_message(unhex("0f"), DeltaLevel::CsgoUserCmd);
  // The output is 38 bytes: key 0a, length 24 (36 in decimal) and the 36 default bytes.
  ASSERT_TRUE(cmd_bytes.has_value());
  tessel::proto::DeltaCsgoUserCmdPb cmd;
  ASSERT_TRUE(tessel::proto::decode(std::span<const uint8_t>(*cmd_bytes), cmd).has_value());
  ASSERT_TRUE(cmd.base.has_value());
  EXPECT_EQ(cmd.base->buttons_pb->buttonstate2, 0u);
  EXPECT_EQ(cmd.base->impulse, 0);
  EXPECT_EQ(cmd.base->weaponselect, 0);
  EXPECT_EQ(cmd.base->mousedx, 0);
  EXPECT_EQ(cmd.base->mousedy, 0);
  // The subtick list gets no element from the base default. A marker on the list field itself
  // would write one empty element.
  EXPECT_TRUE(cmd.base->subtick_moves_delta.empty());
  // The marker named only the base, so other fields of the command stay absent.
  EXPECT_FALSE(cmd.left_hand_desired.has_value());
}

}  // namespace
}  // namespace dezi::input_command
