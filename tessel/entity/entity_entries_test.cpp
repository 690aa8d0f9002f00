/*
 * Packs entry headers with BitstreamWriter and reads them back through EntityEntryReader, checking
 * index steps, commands and each way a read can end. The writes must keep the reader's field order
 * and widths, because the bits carry no markers: one field of the wrong width shifts all that
 * follow.
 */
#include "tessel/entity/entity_entries.h"

#include <gtest/gtest.h>

#include <vector>

#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::SliceReader;

// A power of two is where the width grows: 255 classes take 8 bits, 256 take 9. For a count of 2
// the loop passes 1 and 2 and stops at 4, giving 2.
TEST(EntityEntries, ClassIdWidths) {
  const struct {
    uint64_t count;
    uint32_t bits;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {204, 8}, {255, 8}, {256, 9}, {16384, 15}};
  for (const auto& c : cases) EXPECT_EQ(class_id_bits(c.count), c.bits) << c.count;
}

TEST(EntityEntries, HeadersOfEveryCommand) {
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  // The reader's index starts at -1, so a written step of 4 lands on 4 + 1 - 1 = 4.
  w.write_ubit_var(4), w.write_bits(2, 2);  // index 4: create of class 9, serial 77
  w.write_bits(9, 8), w.write_bits(77, kEntitySerialBits), w.write_var_u32(123);
  w.write_ubit_var(0), w.write_bits(0, 2);  // index 5: update, visibility bits 01 (no delta)
  w.write_bits(1, 2);
  w.write_ubit_var(1), w.write_bits(0, 2);  // index 7: update with a delta
  w.write_bits(0, 2);
  w.write_ubit_var(0), w.write_bits(1, 2);  // index 8: leaves
  w.write_ubit_var(0), w.write_bits(3, 2);  // index 9: deleted
  w.finish();
  SliceReader r(data);
  // The width 8 must match the class id written above, and `true` makes the reader expect two
  // visibility bits, in updates only. Done comes from the count of 5, not from the end of the
  // data.
  EntityEntryReader entries(r, 5, 8, true);
  EntityEntry e;
  ASSERT_EQ(entries.next(e), EntryRead::Entry);
  EXPECT_EQ(e.index, 4u);
  EXPECT_EQ(e.command, EntryCommand::Create);
  EXPECT_EQ(e.class_id, 9u);
  EXPECT_EQ(e.serial, 77u);
  ASSERT_EQ(entries.next(e), EntryRead::Entry);
  EXPECT_EQ(e.index, 5u);
  EXPECT_TRUE(e.visibility_only);
  ASSERT_EQ(entries.next(e), EntryRead::Entry);
  EXPECT_EQ(e.index, 7u);
  EXPECT_EQ(e.command, EntryCommand::Update);
  EXPECT_FALSE(e.visibility_only);
  ASSERT_EQ(entries.next(e), EntryRead::Entry);
  EXPECT_EQ(e.command, EntryCommand::Leave);
  ASSERT_EQ(entries.next(e), EntryRead::Entry);
  EXPECT_EQ(e.index, 9u);
  EXPECT_EQ(e.command, EntryCommand::Delete);
  EXPECT_EQ(entries.next(e), EntryRead::Done);
}

TEST(EntityEntries, MalformedEntries) {
  std::vector<uint8_t> far;
  {
    BitstreamWriter w(far);
    w.write_ubit_var(kEntityIndexLimit - 1), w.write_bits(0, 2);  // index 16383
    w.write_ubit_var(0), w.write_bits(3, 2);                       // index 16384
    w.finish();
  }
  SliceReader r(far);
  EntityEntryReader entries(r, 2, 8, false);
  EntityEntry e;
  ASSERT_EQ(entries.next(e), EntryRead::Entry);
  EXPECT_EQ(e.index, kEntityIndexLimit - 1);
  EXPECT_EQ(entries.next(e), EntryRead::IndexTooLarge);
  // The index is stored before the limit check, so the caller can still report it.
  EXPECT_EQ(e.index, kEntityIndexLimit);

  // A create whose class id and serial run past the data.
  std::vector<uint8_t> cut;
  {
    BitstreamWriter w(cut);
    // Two bits follow the command where the class id and serial need 8 + 17.
    w.write_ubit_var(0), w.write_bits(2, 2), w.write_bits(1, 2);
    w.finish();
  }
  SliceReader c(cut);
  EntityEntryReader short_entries(c, 1, 8, false);
  EXPECT_EQ(short_entries.next(e), EntryRead::Truncated);
}

}  // namespace
}  // namespace tessel::entity
