/*
 * Checks the subtick list decoder with hand-encoded payloads, comparing both the resulting list
 * and the evidence as short text. A table covers accepted and rejected input, and separate tests
 * cover the largest declared length and the dropping of unknown fields. Bytes come from unhex, and
 * the payloads only borrow them.
 */
#include "dezi_zizozude_verizure/input_command/subtick_delta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dezi_zizozude_verizure/input_command/testing/hex.h"
#include "tessel/proto/wire/decoder.h"

namespace dezi::input_command {
namespace {

using tessel::proto::wire::ProtoBytes;
using testing::unhex;

SubtickMovePb step(std::optional<uint64_t> button, std::optional<bool> pressed, std::optional<float> when) {
  SubtickMovePb s;
  s.button = button;
  s.pressed = pressed;
  s.when = when;
  return s;
}

// Compact text of a step's button/pressed/when for table comparisons.
std::string show(const SubtickMovePb& s) {
  std::string out;
  // An absent field prints as "-", so it stays distinct from an explicit 0 or false, the
  // difference that delta edits turn on.
  out += s.button ? std::to_string(*s.button) : "-";
  out += "/";
  out += s.pressed ? (*s.pressed ? "t" : "f") : "-";
  out += "/";
  // std::to_string gives six decimals, so 0.5 becomes "0.500000" and is cut to "0.50"; further
  // digits are dropped, not rounded.
  out += s.when ? std::to_string(*s.when).substr(0, 4) : "-";
  return out;
}
std::vector<std::string> show(const std::vector<SubtickMovePb>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(show(s));
  return out;
}

struct Case {
  const char* name;
  std::vector<SubtickMovePb> current;
  std::vector<const char*> payloads;
  bool ok;
  std::vector<std::string> list;      // when ok
  std::vector<std::string> evidence;  // when ok
};

TEST(SubtickDeltaDecoder, AppliesListDeltas) {
  const std::vector<SubtickMovePb> two = {step(1, true, 0.5f), step(8, false, 0.25f)};
  // The field number of a key carries the index or the length. 0a is 1<<3|2, an edit of index 1
  // with a byte length after it; 17 is 2<<3|7, a declared length of 2. Likewise 8f 40 is the
  // varint 8207, or 1025<<3|7, one above the bound.
  const Case cases[] = {
      {"no payloads keeps the list", two, {}, true, {"1/t/0.50", "8/f/0.25"}, {}},
      {"empty payload is skipped", two, {""}, true, {"1/t/0.50", "8/f/0.25"}, {}},
      {"declared length grows with absent elements and index 0 updated", {}, {"17 02 00"}, true,
       {"-/-/-", "-/-/-"}, {"-/-/-"}},
      {"declared length shrinks", two, {"0f"}, true, {"1/t/0.50"}, {}},
      {"element overwrites only present fields", two, {"02 02 10 00"}, true, {"1/f/0.50", "8/f/0.25"},
       {"1/f/0.50"}},
      {"markers inside an element", two, {"0a 02 0f 17"}, true, {"1/t/0.50", "0/f/0.25"}, {"0/f/0.25"}},
      {"sparse indices in first-update order", two, {"0a 02 08 02", "02 02 08 04 0a 02 10 01"}, true,
       {"4/t/0.50", "2/t/0.25"}, {"2/t/0.25", "4/t/0.50"}},
      {"declaration in a later payload", two, {"02 02 10 00", "1f"}, true, {"1/f/0.50", "8/f/0.25", "-/-/-"},
       {"1/f/0.50"}},
      {"second declaration in one command", {}, {"17", "17"}, false, {}, {}},
      {"index equal to the list length", two, {"12 00"}, false, {}, {}},
      {"index past a declared length", {}, {"0f 0a 00"}, false, {}, {}},
      {"declaration that cuts off an updated index", two, {"0a 00", "0f"}, false, {}, {}},
      {"element key of wire type 0", two, {"00 01"}, false, {}, {}},
      {"element key of wire type 0 at index 1", two, {"08 01"}, false, {}, {}},
      {"element key without bytes after it", two, {"02"}, false, {}, {}},
      {"element length past the end", two, {"02 05 08"}, false, {}, {}},
      {"element that does not sanitize", two, {"02 01 37"}, false, {}, {}},
      {"element that does not decode (wrong wire type)", two, {"02 05 0d 00 00 00 00"}, false, {}, {}},
      {"declared length above the bound", {}, {"8f 40"}, false, {}, {}},
      {"declared length far above any memory", {}, {"ff ff ff ff ff ff ff ff 7f"}, false, {}, {}},
  };
  // One decoder serves all cases, so pending elements left over from one case would show up in the
  // evidence of the next.
  SubtickDeltaDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Owns the bytes that the borrowed payloads point into, so it has to outlive the decode call.
    std::vector<std::vector<uint8_t>> storage;
    std::vector<ProtoBytes> payloads;
    for (const char* p : c.payloads) storage.push_back(unhex(p));
    for (const auto& b : storage) payloads.push_back(ProtoBytes::borrow(std::span<const uint8_t>(b)));
    std::vector<SubtickMovePb> list, evidence;
    ASSERT_EQ(decoder.decode(c.current, payloads, list, evidence), c.ok);
    // After a failed decode both outputs are unspecified, so there is nothing to compare.
    if (!c.ok) continue;
    EXPECT_EQ(show(list), c.list);
    EXPECT_EQ(show(evidence), c.evidence);
  }
}

// The bound itself is inclusive: 1024 passes here, while the table above rejects 1025.
TEST(SubtickDeltaDecoder, DeclaredLengthAtTheBoundIsAccepted) {
  SubtickDeltaDecoder decoder;
  const auto bytes = unhex("87 40");  // field number 1024, wire type 7
  const ProtoBytes payload = ProtoBytes::borrow(std::span<const uint8_t>(bytes));
  std::vector<SubtickMovePb> list, evidence;
  ASSERT_TRUE(decoder.decode({}, std::span<const ProtoBytes>(&payload, 1), list, evidence));
  EXPECT_EQ(list.size(), kMaxSubtickMoves);
}

TEST(SubtickDeltaDecoder, PlainCopyDropsUnknownFields) {
  const auto bytes = unhex("08 01 30 05");  // button 1, unknown tag 6
  SubtickMovePb decoded;
  ASSERT_TRUE(tessel::proto::decode(std::span<const uint8_t>(bytes), decoded).has_value());
  // Makes sure the decoder really kept field 6; otherwise the empty check on the copy would prove
  // nothing.
  ASSERT_FALSE(decoded.unknown_fields.empty());
  const SubtickMovePb plain = plain_subtick_move(decoded);
  EXPECT_TRUE(plain.unknown_fields.empty());
  // The field is optional, so this also fails if the copy lost the button.
  EXPECT_EQ(plain.button, 1u);
}

}  // namespace
}  // namespace dezi::input_command
