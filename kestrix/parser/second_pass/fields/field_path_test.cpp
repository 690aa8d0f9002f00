/*
 * Checks the decode table and the path list reader against op codes written out by hand. kCodes
 * holds the expected code of each op as text, and Ops builds bit streams from it, so the test data
 * does not come from the codec under test. The reader tests decode such streams and compare the
 * recorded paths, the errors and the bit position where reading stops.
 */
#include "kestrix/parser/second_pass/fields/field_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "tessel/stream/writer/bitstream_writer.h"

namespace kestrix::second_pass {
namespace {

// The op codes, first stream bit leftmost.
const std::map<uint8_t, std::string> kCodes = {
    {0, "0"},
    {1, "1110"},
    {2, "110010"},
    {3, "11011111"},
    {4, "11010"},
    {5, "110110001101"},
    {6, "110110001100101"},
    {7, "11011010"},
    {8, "11000"},
    {9, "11011100"},
    {10, "11011001"},
    {11, "1111"},
    {12, "110110110"},
    {13, "1101100011001000"},
    {14, "11011000110010011"},
    {15, "11011000110010010"},
    {16, "11011000110011101"},
    {17, "11011000110011100"},
    {18, "11011000110011111"},
    {19, "11011000110011110"},
    {20, "11011000110011001"},
    {21, "11011000110011000"},
    {22, "11011000110011011"},
    {23, "11011000110011010"},
    {24, "1101100011000101"},
    {25, "1101100011000100"},
    {26, "110111011"},
    {27, "110110001100001"},
    {28, "1101100011000111"},
    {29, "110011"},
    {30, "110110000"},
    {31, "110111010"},
    {32, "11011110"},
    {33, "1101100011000110"},
    {34, "1101100011000001"},
    {35, "1101100011000000"},
    {36, "11011000111"},
    {37, "110110111"},
    {38, "1101100010"},
    {39, "10"},
};

// Compares the table with kCodes entry by entry, then counts the entries per op, so a gap or an
// overlap shows up as a wrong count.
TEST(FieldPathLookupTable, HoldsEveryCodeOnceAndIsComplete) {
  const FieldPathLookupTable& table = field_path_lookup_table();
  ASSERT_EQ(table.size(), kFieldPathLookupSize);
  std::map<uint8_t, size_t> counts;
  for (size_t i = 0; i < table.size(); ++i) {
    const FieldPathLookupEntry e = table[i];
    ASSERT_LT(e.op, 40);
    const std::string& code = kCodes.at(e.op);
    ASSERT_EQ(e.length, code.size()) << i;
    // Bit b of the index must equal character b of the code, lowest bit first: op 1, "1110", sits
    // where the low four bits are 0b0111, such as at 7 and 23.
    for (size_t b = 0; b < code.size(); ++b) ASSERT_EQ(((i >> b) & 1) != 0, code[b] == '1') << i;
    ++counts[e.op];
  }
  // Prefix-free and complete: op k fills exactly 2^(17 - length) entries.
  for (const auto& [op, code] : kCodes) EXPECT_EQ(counts[op], size_t{1} << (17 - code.size())) << int(op);
  // Index 131071 is seventeen ones, so its low four bits match "1111", the code of op 11.
  EXPECT_EQ(table[131071], (FieldPathLookupEntry{11, 4}));
  // A one-bit code takes half of the 131072 entries, and the two-bit code of op 39 a quarter.
  EXPECT_EQ(counts[0], 65536u);
  EXPECT_EQ(counts[39], 32768u);
}

// Writes op codes and operands.
struct Ops {
  // Declared before `w` because members are initialised in that order and the writer is built on
  // it.
  std::vector<uint8_t> bytes;
  tessel::stream::BitstreamWriter w{bytes};
  // Returns *this so that a stream can be written as one chain, in which operands follow their op
  // in the order the reader takes them.
  Ops& op(uint8_t n) {
    const std::string& code = kCodes.at(n);
    for (char c : code) w.write_bit(c == '1');
    return *this;
  }
  Ops& fp(uint32_t v) { w.write_ubit_var_fp(v); return *this; }
  Ops& ubv(uint32_t v) { w.write_ubit_var(v); return *this; }
  Ops& bits(uint32_t v, uint32_t n) { w.write_bits(v, n); return *this; }
  Ops& bit(bool b) { w.write_bit(b); return *this; }
  // Zigzag form, which keeps small negative numbers short: -1 becomes 1, 3 becomes 6 and 5 becomes
  // 10.
  Ops& sv(int32_t v) { w.write_var_u32((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31)); return *this; }
  Ops& raw_var(uint32_t v) { w.write_var_u32(v); return *this; }
  // Returns a copy, so the bytes outlive the temporary Ops that a chain starts from.
  std::vector<uint8_t> done() {
    w.finish();
    return bytes;
  }
};

FieldPath path(std::initializer_list<uint16_t> c) { return FieldPath::of(c); }

// Paths as the list names them: `last` and components 0..last (slots past `last` keep older values).
bool same(const FieldPath& a, const FieldPath& b) {
  return a.last == b.last && std::ranges::equal(a.view(), b.view());
}

struct Case {
  const char* name;
  std::vector<uint8_t> data;
  std::vector<FieldPath> paths;        // when no error
  // When set, `paths` is not looked at, so the error cases leave it empty.
  std::optional<ErrorKind> error = std::nullopt;
};

// The ops themselves are the demo library's (tessel/stream/field_path/); these cases pin what
// an update's list gives the second pass, the module's error kinds included.
TEST(ReadFieldPaths, OpsAndTheirLimits) {
  // A list starts from one component of 65535, so op 0, which adds one, records {0}, and op 4 with
  // operand 2 records 65535 + 2 + 5 = 6. Each later op changes the path left by the one before. In
  // "add, then push two", op 21 adds 1 + 2 to 0 and pushes 2 and 3, giving {3, 2, 3}; op 22 then
  // adds 0 + 2 to the last 3 and pushes 4 and 7, giving {3, 2, 5, 4, 7}.
  const std::vector<Case> cases = {
      {"finish only", Ops().op(39).done(), {}, {}},
      {"add one", Ops().op(0).op(39).done(), {path({0})}, {}},
      {"add two to four", Ops().op(1).op(2).op(3).op(39).done(), {path({1}), path({4}), path({8})}, {}},
      {"push to seven components", Ops().op(0).op(5).op(5).op(5).op(5).op(5).op(5).op(39).done(),
       {path({0}), path({0, 0}), path({0, 0, 0}), path({0, 0, 0, 0}), path({0, 0, 0, 0, 0}), path({0, 0, 0, 0, 0, 0}),
        path({0, 0, 0, 0, 0, 0, 0})},
       {}},
      {"push past seven", Ops().op(0).op(5).op(5).op(5).op(5).op(5).op(5).op(5).op(39).done(), {},
       ErrorKind::IllegalPathOp},
      {"add to parent of the first", Ops().op(0).op(37).op(39).done(), {}, ErrorKind::IllegalPathOp},
      {"pop the first, then add", Ops().op(0).op(27).op(39).done(), {}, ErrorKind::IllegalPathOp},
      // Popping every component leaves no path to name a field: the op itself is refused.
      {"pop three of three", Ops().op(0).op(5).op(5).op(35).fp(3).op(39).done(), {}, ErrorKind::IllegalPathOp},
      {"pop two of three, adjust the first",
       Ops().op(0).op(5).op(5).op(35).fp(2).bit(true).sv(5).op(39).done(),
       {path({0}), path({0, 0}), path({0, 0, 0}), path({5})}, {}},
      // A count beyond the components left is malformed, however large.
      {"wide count of 2^31", Ops().op(0).op(25).ubv(0x80000000u).ubv(2).op(39).done(), {}, ErrorKind::IllegalPathOp},
      {"wide count of two", Ops().op(0).op(25).ubv(2).ubv(3).fp(1).fp(2).op(39).done(),
       {path({0}), path({3, 1, 2})}, {}},
      {"adjust each plus one, count 2^31", Ops().op(0).op(26).bit(false).ubv(0x80000000u).fp(1).op(39).done(), {},
       ErrorKind::IllegalPathOp},
      {"adjust each plus one only where present",
       Ops().op(0).op(5).op(26).bit(true).sv(4).bit(false).ubv(1).fp(9).op(39).done(),
       {path({0}), path({0, 0}), path({5, 0, 9})}, {}},
      // Components are 16 bits and wrap.
      {"adjust each without the one", Ops().op(0).op(5).op(36).bit(true).sv(-1).bit(true).sv(3).op(39).done(),
       {path({0}), path({0, 0}), path({65535, 3})}, {}},
      {"packed adjust of 0000 subtracts seven", Ops().op(0).op(38).bit(true).bits(0, 4).op(39).done(),
       {path({0}), path({65529})}, {}},
      {"signed adjust by one", Ops().op(0).op(36).bit(true).raw_var(1).op(39).done(), {path({0}), path({65535})}, {}},
      {"add var plus five", Ops().op(4).fp(2).op(39).done(), {path({6})}, {}},
      {"push two packed", Ops().op(0).op(14).bits(3, 5).bits(31, 5).op(39).done(),
       {path({0}), path({0, 3, 31})}, {}},
      {"pop to first, add packed six", Ops().op(0).op(5).op(32).bits(9, 6).op(39).done(),
       {path({0}), path({0, 0}), path({10})}, {}},
      {"add, then push one", Ops().op(0).op(9).fp(4).op(11).bits(1, 3).bits(2, 3).op(39).done(),
       {path({0}), path({4, 0}), path({4, 3, 3})}, {}},
      {"add, then push two", Ops().op(0).op(21).ubv(1).fp(2).fp(3).op(22).ubv(0).bits(4, 5).bits(7, 5).op(39).done(),
       {path({0}), path({3, 2, 3}), path({3, 2, 5, 4, 7})}, {}},
      {"add, then push past seven",
       Ops().op(0).op(5).op(5).op(5).op(5).op(5).op(5).op(9).fp(0).op(39).done(), {}, ErrorKind::IllegalPathOp},
      {"add, then push two past seven",
       Ops().op(0).op(5).op(5).op(5).op(5).op(5).op(21).ubv(0).fp(0).fp(0).op(39).done(), {},
       ErrorKind::IllegalPathOp},
      {"data ends before the finish", Ops().op(0).op(5).done(), {}, ErrorKind::VectorResizeFailure},
  };
  const FieldPathLookupTable& table = field_path_lookup_table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tessel::stream::SliceReader reader(c.data);
    std::vector<FieldPath> buffer;
    auto got = read_field_paths(table, reader, buffer);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind(), *c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().display();
    // Ends the test on a wrong count, so the loop below does not compare slots that the list never
    // recorded.
    ASSERT_EQ(*got, c.paths.size());
    for (size_t i = 0; i < c.paths.size(); ++i)
      EXPECT_TRUE(same(buffer[i], c.paths[i])) << i << " " << field_path_debug(buffer[i]);
  }
}

TEST(ReadFieldPaths, FinishConsumesTwoBitsAndSeventeenOnesArePackedPush) {
  // The op 0 behind the finish is there to be left unread: the position must be 2, the length of
  // op 39's code.
  const std::vector<uint8_t> data = Ops().op(39).op(0).done();
  tessel::stream::SliceReader reader(data);
  std::vector<FieldPath> buffer;
  ASSERT_EQ(*read_field_paths(field_path_lookup_table(), reader, buffer), 0u);
  EXPECT_EQ(reader.bit_position(), 2u);

  // Seventeen ones at an op boundary: AddPushPacked3, four bits, then its two 3-bit operands.
  EXPECT_EQ(field_path_lookup_table()[0x1FFFF], (FieldPathLookupEntry{11, 4}));
  // Ten ones make up op 11 and its two operands of 7; op 39 adds two bits, which gives the
  // position of 12 checked below.
  const std::vector<uint8_t> packed_data = Ops().bits(0xF, 4).bits(7, 3).bits(7, 3).op(39).done();
  tessel::stream::SliceReader packed(packed_data);
  std::vector<FieldPath> out;
  ASSERT_EQ(*read_field_paths(field_path_lookup_table(), packed, out), 1u);
  EXPECT_TRUE(same(out[0], path({8, 8})));  // 65535 + 7 + 2, then 7 + 1
  EXPECT_EQ(packed.bit_position(), 12u);
}

TEST(ReadFieldPaths, AListLongerThanThePathLimitIsRefused) {
  Ops at_limit, over;
  for (size_t i = 0; i < kMaxRecordedPaths; ++i) {
    // Op 0 records one path, so each pass lengthens both lists by one; the extra op 0 below takes
    // `over` one past the limit.
    at_limit.op(0);
    over.op(0);
  }
  const std::vector<uint8_t> full = at_limit.op(39).done();
  const std::vector<uint8_t> too_many = over.op(0).op(39).done();
  std::vector<FieldPath> buffer;
  tessel::stream::SliceReader a(full), b(too_many);
  EXPECT_EQ(*read_field_paths(field_path_lookup_table(), a, buffer), kMaxRecordedPaths);
  auto r = read_field_paths(field_path_lookup_table(), b, buffer);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::VectorResizeFailure);
}

TEST(ReadFieldPaths, ReusesTheBufferAndRefusesAShortTable) {
  // Larger than either list needs, so the unchanged size checked below shows that the reader does
  // not cut the buffer down to the count.
  std::vector<FieldPath> buffer(8192);
  // Records {0}, {1} and {2}. The one-path list read next overwrites slot 0 with {1}, as op 1 adds
  // 2 to 65535.
  const std::vector<uint8_t> three = Ops().op(0).op(0).op(0).op(39).done();
  const std::vector<uint8_t> one = Ops().op(1).op(39).done();
  tessel::stream::SliceReader a(three), b(one);
  EXPECT_EQ(*read_field_paths(field_path_lookup_table(), a, buffer), 3u);
  EXPECT_EQ(*read_field_paths(field_path_lookup_table(), b, buffer), 1u);
  EXPECT_TRUE(same(buffer[0], path({1})));
  EXPECT_TRUE(same(buffer[1], path({1})));  // left from the first call; the count says it is stale
  EXPECT_EQ(buffer.size(), 8192u);

  // 100 entries are fewer than 2^17, so the call fails before it takes a bit and the position
  // stays 0.
  const FieldPathLookupTable short_table(100);
  tessel::stream::SliceReader c(one);
  auto r = read_field_paths(short_table, c, buffer);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), ErrorKind::MalformedMessage);
  EXPECT_EQ(c.bit_position(), 0u);
}

TEST(FieldPath, DebugText) {
  // Two components are in use, yet seven are printed, so the text has the same shape whatever the
  // path's length.
  EXPECT_EQ(field_path_debug(path({1, 2})), "FieldPath { path: [1, 2, 0, 0, 0, 0, 0], last: 1 }");
  FieldPath shrunk = path({4, 5, 6});
  shrunk.last = 0;  // the slots past `last` still hold 5 and 6
  EXPECT_EQ(field_path_debug(shrunk), "FieldPath { path: [4, 0, 0, 0, 0, 0, 0], last: 0 }");
}

}  // namespace
}  // namespace kestrix::second_pass
