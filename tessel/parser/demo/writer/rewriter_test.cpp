// The rewriter interface: interest sets and their text form, the defaults of every operation,
// and the shared cell through which the tool keeps its rewriter.
#include "tessel/parser/demo/writer/rewriter.h"

#include <gtest/gtest.h>

#include "tessel/entity/entity.h"
#include "tessel/parser/context.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/testing/writer_test_support.h"

namespace tessel::parser::demo::writer {
namespace {

TEST(RewriteInterestsTest, TextForms) {
  struct Case {
    const char* name;
    uint32_t bits;
    const char* display;
    const char* debug;
  };
  // 0x101 has the lowest and highest named bits, which fixes the printing order. 0xC00 has two
  // unnamed bits, which must come out as one number and not as two parts.
  const Case cases[] = {
      {"empty", 0, "", "0x0"},
      {"one bit", 0x80, "ENTITY_FIELDS", "ENTITY_FIELDS"},
      {"table order", 0x101, "DEMO_MESSAGE | PACKET_ENTITIES_POST_STATE", "DEMO_MESSAGE | PACKET_ENTITIES_POST_STATE"},
      {"unnamed bits", 0x2 | 0xC00, "PACKET_MESSAGE | 0xc00", "PACKET_MESSAGE | 0xc00"},
      {"only unnamed", 0x1000, "0x1000", "0x1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RewriteInterests set(c.bits);
    EXPECT_EQ(set.display(), c.display);
    EXPECT_EQ(set.debug(), c.debug);
    EXPECT_EQ(RewriteInterests::parse(set.display()), std::optional<RewriteInterests>(set));
  }
  // The names stand in the reverse of table order with uneven blanks; 0x80 | 0x1 gives 0x81 all
  // the same.
  EXPECT_EQ(RewriteInterests::parse(" ENTITY_FIELDS |DEMO_MESSAGE "), std::optional<RewriteInterests>(RewriteInterests(0x81)));
  // Names must match whole and in case, so a prefix of a known name is refused.
  EXPECT_EQ(RewriteInterests::parse("ENTITY_FIELD"), std::nullopt);
  EXPECT_EQ(RewriteInterests::parse("entity_fields"), std::nullopt);
  EXPECT_EQ(RewriteInterests::parse("0xZZ"), std::nullopt);

  const auto names = RewriteInterests::all().iter_names();
  ASSERT_EQ(names.size(), 9u);
  EXPECT_STREQ(names.front().first, "DEMO_MESSAGE");
  EXPECT_EQ(names.back().second, 0x100u);
  EXPECT_TRUE((RewriteInterests::PACKET_MESSAGE | RewriteInterests::ENTITY_FIELDS).intersects(RewriteInterests(0x82)));
  // contains() needs both bits: 0x2 & 0x82 is 0x2, not 0x82. intersects() would be content with
  // the one shared bit.
  EXPECT_FALSE(RewriteInterests(0x2).contains(RewriteInterests(0x82)));
}

// The writer learns of an edit through `changed` alone. The setter and the clearing calls set it,
// while plain assignment to a member does not, so a rewriter that assigns directly has to set the
// flag itself.
TEST(StringTableEntryUpdateTest, EditsMarkTheUpdateChanged) {
  StringTableEntryUpdate u;
  u.key = "k";
  u.value = std::vector<uint8_t>{1};
  u.value = std::vector<uint8_t>{2};  // a direct assignment does not mark it
  EXPECT_FALSE(u.changed);
  u.set_value({3, 4});
  EXPECT_TRUE(u.changed);
  EXPECT_EQ(u.value, (std::vector<uint8_t>{3, 4}));
  StringTableEntryUpdate v;
  v.key = "k";
  v.clear_key();
  EXPECT_TRUE(v.changed && !v.key);
  StringTableEntryUpdate w;
  w.value = std::vector<uint8_t>{1};
  w.clear_value();
  EXPECT_TRUE(w.changed && !w.value);
}

// Overrides just the one pure virtual operation, so calls to the others reach the inherited
// defaults.
class Bare final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::all(); }
};

class Untracked final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  bool should_track_entity(const Context&, bool, const entity::Entity&) override { return false; }
};

TEST(DemoRewriterTest, DefaultsChangeNothing) {
  Context ctx;
  entity::Entity e;
  Bare r;
  const std::vector<uint8_t> bytes = {1, 2};
  EXPECT_TRUE(r.rewrite_demo_message(ctx, 0, 7, bytes)->is_keep());
  EXPECT_TRUE(r.rewrite_packet_message(ctx, 0, 4, bytes)->is_keep());
  std::vector<PacketMessage> list = {PacketMessage::make(4, bytes)};
  EXPECT_TRUE(r.rewrite_packet_messages(ctx, 0, list).has_value());
  EXPECT_EQ(list.size(), 1u);
  StringTableEntryUpdate update;
  EXPECT_TRUE(r.rewrite_string_table_entry(ctx, 0, "userinfo", update).has_value());
  EXPECT_FALSE(update.changed);
  EXPECT_EQ(r.replace_entity_field(ctx, true, e, "m_iHealth", entity::FieldValue(int32_t{1})), std::nullopt);
  EXPECT_TRUE(r.append_entity_fields(ctx, true, e).empty());
  EXPECT_TRUE(r.should_track_entity(ctx, true, e));
  EXPECT_TRUE(r.should_rewrite_entity(ctx, true, e));
  // Rewriting follows tracking unless a rewriter says otherwise.
  Untracked u;
  EXPECT_FALSE(u.should_rewrite_entity(ctx, true, e));
}

// Counts the frames offered and, when `reenter` is set, calls back into that rewriter from inside
// the operation. ctx_for_reentry must then be set as well, because it is dereferenced for the
// inner call.
class Counting final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::DEMO_MESSAGE; }
  Result<RewriteAction> rewrite_demo_message(const Context&, uint32_t, uint32_t, std::span<const uint8_t>) override {
    ++frames;
    if (reenter) (void)reenter->rewrite_demo_message(*ctx_for_reentry, 0, 0, {});
    return RewriteAction::keep();
  }
  int frames = 0;
  DemoRewriter* reenter = nullptr;
  const Context* ctx_for_reentry = nullptr;
};

TEST(RewriterCellTest, ToolReadsItsRewriterAfterTheRun) {
  DemoWriter writer = testing::minimal_writer();
  auto handle = writer.add_rewriter(Counting());
  EXPECT_EQ(writer.interests(), RewriteInterests::DEMO_MESSAGE);
  ASSERT_TRUE(writer.run().has_value());
  // The borrow lasts for this statement only. Holding it across run() would stop the program at
  // the first frame offered.
  EXPECT_EQ(handle->borrow()->frames, 2);  // file info and stop
  // The returned parts are discarded, which frees the writer's share of the cell and leaves the
  // handle as sole owner.
  std::move(writer).into_parts();
  EXPECT_EQ(handle.use_count(), 1);  // the writer released its handle
}

// The outer call holds the exclusive borrow while Counting calls the same forwarder, whose second
// borrow must fail. Without that check the calls would recurse without end, since `reenter` stays
// set.
TEST(RewriterCellDeathTest, ReentrantCallStopsTheProgram) {
  auto cell = std::make_shared<SharedCell<Counting>>();
  RewriterCell<Counting> forwarder(cell);
  Context ctx;
  // Set up through value_unchecked() so that no borrow is open when the call under test begins.
  cell->value_unchecked().reenter = &forwarder;
  cell->value_unchecked().ctx_for_reentry = &ctx;
  EXPECT_DEATH((void)forwarder.rewrite_demo_message(ctx, 0, 0, {}), "exclusive borrow");
}

// A shared borrow is enough to block the call, because the forwarder borrows exclusively even for
// an operation that changes nothing. EXPECT_DEATH runs the block in a child process, so the test
// itself goes on.
TEST(RewriterCellDeathTest, BorrowHeldDuringACallStopsTheProgram) {
  auto cell = std::make_shared<SharedCell<Counting>>();
  RewriterCell<Counting> forwarder(cell);
  Context ctx;
  EXPECT_DEATH(
      {
        auto held = cell->borrow();
        (void)forwarder.rewrite_demo_message(ctx, 0, 0, {});
      },
      "exclusive borrow");
}

}  // namespace
}  // namespace tessel::parser::demo::writer
