/*
 * Checks how ListDelta turns a sequence of encoded elements into one edit of a list, with
 * CSubtickMoveStep as the entry type and merge_subtick_move as the merge. Small builders produce
 * the wire bytes, and a table of cases gives the expected list, pending entries and changed flag.
 * Lists are compared as text, which keeps an absent field apart from a present zero. Two further
 * tests cover the largest allowed length and the reuse of one ListDelta for consecutive commands.
 */
#include "tessel/usercmd/list_delta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/proto/wire/testing/wire_builder.h"
#include "tessel/usercmd/list_entry_merge.h"

namespace tessel::usercmd {
namespace {

using proto::CSubtickMoveStep;
using proto::wire::ProtoBytes;
using proto::wire::WireType;
using proto::wire::testing::WireBuilder;

// Both fields are set even when zero or false, so a dash in the shown text can only come from an
// entry that the delta created or left without that field.
CSubtickMoveStep move(uint64_t button, bool pressed) {
  CSubtickMoveStep m;
  m.button = button;
  m.pressed = pressed;
  return m;
}

// "button/pressed" with "-" for an absent field.
std::string show(const CSubtickMoveStep& m) {
  std::string out = m.button ? std::to_string(*m.button) : "-";
  out += '/';
  out += m.pressed ? (*m.pressed ? "t" : "f") : "-";
  return out;
}
// Comparing lists as strings makes a failed expectation print readable entries such as 10/f.
std::vector<std::string> show(const std::vector<CSubtickMoveStep>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(show(m));
  return out;
}

// Element builders: a header declaring `length`, an entry editing `index` with `payload`.
WireBuilder header(uint64_t length) { return WireBuilder().varint(length << 3 | 7); }
// The index travels as the field number of a length-delimited field. The entry is appended to b,
// so repeated calls put several entries in one element, in call order.
WireBuilder& entry(WireBuilder& b, uint64_t index, const WireBuilder& payload) { return b.message(static_cast<uint32_t>(index), payload); }
WireBuilder button(uint64_t v) { return WireBuilder().uint(1, v); }
WireBuilder pressed(bool v) { return WireBuilder().uint(2, v ? 1 : 0); }

// One row of the table. When ok is false, after and pending are not read; the test then expects
// the original list and no pending entries.
struct Case {
  const char* name;
  std::vector<CSubtickMoveStep> list;
  std::vector<WireBuilder> elements;
  bool ok;
  std::vector<std::string> after;    // the list after a successful apply
  std::vector<std::string> pending;  // "index:button/pressed" in first-edit order
  bool changed;
};

// Buttons run from 10 to 14, none pressed, so a shortened list still shows by its values which
// entries stayed.
std::vector<CSubtickMoveStep> five() {
  std::vector<CSubtickMoveStep> out;
  for (uint64_t i = 0; i < 5; ++i) out.push_back(move(i + 10, false));
  return out;
}

TEST(ListDelta, AppliesElementsAsOneEdit) {
  const std::vector<CSubtickMoveStep> two = {move(1, true), move(2, false)};
  // The header is the varint 2 << 3 | 7 = 23; the low three bits, 7, set it apart from an entry
  // key.
  WireBuilder shorten = header(2);
  entry(shorten, 1, pressed(true));
  // Index 3 is past the old length of 2 but below the new 5, so it is accepted only because the
  // header comes first in the element.
  WireBuilder grow_then_edit = header(5);
  entry(grow_then_edit, 3, button(7));
  WireBuilder twice;
  entry(twice, 0, button(4));
  entry(twice, 1, button(5));
  // The second edit of index 0 must build on the pending 4/t, not on the list's 1/t; the result
  // 4/f shows that both edits were kept.
  entry(twice, 0, pressed(false));
  // Two separate elements; a case passes edit1 before edit0 to show that pending follows the order
  // of first edits, not the index order.
  WireBuilder edit0, edit1;
  entry(edit0, 0, button(9));
  entry(edit1, 1, pressed(true));
  WireBuilder reset;
  // 0x0f is 1 << 3 | 7 and 0x17 is 2 << 3 | 7. The expected 0/f, not -/-, shows that a marker
  // leaves the field present.
  entry(reset, 1, WireBuilder().raw({0x0f, 0x17}));  // markers: button 0, pressed false
  WireBuilder index3;
  entry(index3, 3, button(1));
  WireBuilder index2;
  entry(index2, 2, button(1));

  const Case cases[] = {
      {"no elements", two, {}, true, {"1/t", "2/f"}, {}, false},
      {"empty elements are passed over", two, {WireBuilder(), WireBuilder()}, true, {"1/t", "2/f"}, {}, false},
      {"header shortens and an entry edits what stays", five(), {shorten}, true, {"10/f", "11/t"}, {"1:11/t"}, true},
      {"header lengthens with empty entries", two, {header(10)}, true,
       {"1/t", "2/f", "-/-", "-/-", "-/-", "-/-", "-/-", "-/-", "-/-", "-/-"}, {}, true},
      {"header 0 empties the list", two, {header(0)}, true, {}, {}, true},
      {"header to the same length", two, {header(2)}, true, {"1/t", "2/f"}, {}, false},
      {"index past the old end starts empty", two, {grow_then_edit}, true,
       {"1/t", "2/f", "-/-", "7/-", "-/-"}, {"3:7/-"}, true},
      {"two edits of one index merge", two, {twice}, true, {"4/f", "5/f"}, {"0:4/f", "1:5/f"}, true},
      {"edits across elements in first-edit order", two, {edit1, edit0}, true, {"9/t", "2/t"},
       {"1:2/t", "0:9/t"}, true},
      {"markers set present zeros", two, {reset}, true, {"1/t", "0/f"}, {"1:0/f"}, true},
      {"header in a later element", two, {edit0, header(3)}, true, {"9/t", "2/f", "-/-"}, {"0:9/t"}, true},
      {"index 3 on a list of 2", two, {index3}, false, {}, {}, false},
      {"index equal to the length", two, {index2}, false, {}, {}, false},
      {"second header in a later element", two, {header(3), header(3)}, false, {}, {}, false},
      {"second header inside one element", two, {header(3).append(header(3))}, false, {}, {}, false},
      {"header below an index already edited", two, {edit1, header(0)}, false, {}, {}, false},
      {"header equal to an index already edited", two, {edit1, header(1)}, false, {}, {}, false},
      {"header above the bound", {}, {header(kMaxListDeltaLength + 1)}, false, {}, {}, false},
      {"header far above any memory", {}, {WireBuilder().varint(~uint64_t{0})}, false, {}, {}, false},
      {"entry key of wire type 0", two, {WireBuilder().uint(0, 1)}, false, {}, {}, false},
      {"entry key of wire type 5", two, {WireBuilder().fixed32(0, 1)}, false, {}, {}, false},
      {"entry key without a length", two, {WireBuilder().key(0, WireType::LengthDelimited)}, false, {}, {}, false},
      {"entry length past the end", two, {WireBuilder().key(0, WireType::LengthDelimited).raw({0x05, 0x08})},
       false, {}, {}, false},
      {"entry key truncated", two, {WireBuilder().raw({0x82})}, false, {}, {}, false},
      {"entry key of 2^32 or more", two, {WireBuilder().varint(uint64_t{1} << 35 | 2).varint(0)}, false, {}, {},
       false},
      {"entry whose merge fails", two, {WireBuilder().message(0, WireBuilder().raw({0x37}))}, false, {}, {}, false},
  };
  // One object serves all cases, so leftovers of an earlier case would show up in the next one's
  // pending entries.
  ListDelta<CSubtickMoveStep> delta;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProtoBytes> elements;
    // The elements borrow the bytes of builders held in cases, which outlive the loop.
    for (const WireBuilder& e : c.elements) elements.push_back(ProtoBytes::borrow(e.span()));
    // apply edits in place, so each case works on a copy and c.list stays available for the
    // untouched check.
    std::vector<CSubtickMoveStep> list = c.list;
    ASSERT_EQ(delta.apply(list, elements, &merge_subtick_move), c.ok);
    if (!c.ok) {
      EXPECT_EQ(show(list), show(c.list));  // untouched
      EXPECT_TRUE(delta.pending().empty());
      continue;
    }
    EXPECT_EQ(show(list), c.after);
    std::vector<std::string> pending;
    for (const auto& p : delta.pending()) pending.push_back(std::to_string(p.index) + ":" + show(p.entry));
    EXPECT_EQ(pending, c.pending);
    EXPECT_EQ(delta.changed(), c.changed);
  }
}

// The bound itself is allowed, since only a header greater than it is rejected; the table holds
// the matching failure at the bound plus one.
TEST(ListDelta, HeaderAtTheBoundAllocatesExactlyThatLength) {
  ListDelta<CSubtickMoveStep> delta;
  const WireBuilder e = header(kMaxListDeltaLength);
  const ProtoBytes element = ProtoBytes::borrow(e.span());
  std::vector<CSubtickMoveStep> list;
  ASSERT_TRUE(delta.apply(list, std::span<const ProtoBytes>(&element, 1), &merge_subtick_move));
  EXPECT_EQ(list.size(), kMaxListDeltaLength);
}

// The scratch buffer is reused: a later command sees only its own edits.
TEST(ListDelta, PendingEntriesBelongToTheLastApply) {
  ListDelta<CSubtickMoveStep> delta;
  std::vector<CSubtickMoveStep> list = {move(1, true), move(2, true)};
  WireBuilder first, second;
  entry(first, 0, button(3));
  entry(second, 1, button(4));
  const ProtoBytes a = ProtoBytes::borrow(first.span()), b = ProtoBytes::borrow(second.span());
  // This leaves index 0 pending as 3/t. If the second apply did not clear it, pending would hold
  // two entries and the size check would fail.
  ASSERT_TRUE(delta.apply(list, std::span<const ProtoBytes>(&a, 1), &merge_subtick_move));
  ASSERT_TRUE(delta.apply(list, std::span<const ProtoBytes>(&b, 1), &merge_subtick_move));
  ASSERT_EQ(delta.pending().size(), 1u);
  EXPECT_EQ(delta.pending()[0].index, 1u);
  // The list keeps the first edit although pending has forgotten it: the results of both commands
  // add up in the list.
  EXPECT_EQ(show(list), (std::vector<std::string>{"3/t", "4/t"}));
}

}  // namespace
}  // namespace tessel::usercmd
