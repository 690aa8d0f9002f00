/*
 * Runs the parser over small demos built in memory and checks how opening fails, which
 * notifications a run sends and in what order, what full packets change, and the borrow rules of
 * the cell that holds an observer. Most run tests take the same path: frames go into a builder,
 * the parser opens its bytes, logging observers register with chosen interests, and the whole log
 * is compared after the run. The log lives outside the observers, so several can write to it and
 * their relative order shows.
 */
#include "tessel/parser/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/parser/testing/demo_builder.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"

namespace tessel::parser {
namespace {

using testing::DemoBuilder;
using testing::PacketBuilder;

// The tick given to frames ahead of the sync tick, and also the tick a newly opened context holds.
constexpr uint32_t kPrologue = 0xFFFFFFFFu;

// Writes one line per call into a shared log; can fail a chosen call.
class LogObserver : public Observer {
 public:
  // The log is not owned and must outlive the parser, which keeps the observer.
  LogObserver(std::string name, Interests interests, std::vector<std::string>* log)
      : name_(std::move(name)), interests_(interests), log_(log) {}

  Interests interests() const override { return interests_; }
  CallbackResult on_demo_command(const Context&, uint32_t command, std::span<const uint8_t>) override {
    return record("cmd" + std::to_string(command));
  }
  CallbackResult on_tick_start(const Context& ctx) override { return record("start" + std::to_string(ctx.tick)); }
  CallbackResult on_tick_end(const Context& ctx) override { return record("end" + std::to_string(ctx.tick)); }
  CallbackResult on_stop(const Context&) override { return record("stop"); }
  CallbackResult on_svc_message(const Context&, uint32_t type, std::span<const uint8_t> p) override {
    return record("svc" + std::to_string(type) + ":" + std::to_string(p.size()));
  }
  CallbackResult on_net_message(const Context&, uint32_t type, std::span<const uint8_t>) override {
    return record("net" + std::to_string(type));
  }
  CallbackResult on_base_user_message(const Context&, uint32_t type, std::span<const uint8_t>) override {
    return record("user" + std::to_string(type));
  }
  CallbackResult on_base_game_event(const Context&, uint32_t type, std::span<const uint8_t>) override {
    return record("ge" + std::to_string(type));
  }
  CallbackResult on_cs2_user_message(const Context&, uint32_t type, std::span<const uint8_t>) override {
    return record("cs2user" + std::to_string(type));
  }
  CallbackResult on_cs2_game_event(const Context&, uint32_t type, std::span<const uint8_t>) override {
    return record("cs2ge" + std::to_string(type));
  }

  std::string fail_on;  // a log entry whose call fails

 private:
  // Logs before it decides to fail, so a refused call still appears in the log. The comparison
  // leaves out the name prefix: fail_on is "start1", not "a:start1".
  CallbackResult record(const std::string& what) {
    log_->push_back(name_.empty() ? what : name_ + ":" + what);
    if (what == fail_on) return CallbackError("observer " + name_ + " refused " + what);
    return {};
  }
  std::string name_;
  Interests interests_;
  std::vector<std::string>* log_;
};

// The bytes must outlive the returned parser. EXPECT is used because a fatal ASSERT needs a
// function that returns void.
Parser open(const std::vector<uint8_t>& bytes) {
  auto parser = Parser::from_bytes(bytes);
  EXPECT_TRUE(parser.has_value()) << parser.error().display();
  return std::move(parser).value();
}

// Zero bytes are a valid Protobuf message with no fields set, so frames that matter only for their
// command and tick can carry them.
std::vector<uint8_t> empty_payload() { return {}; }

TEST(ParserOpen, HeaderAndFileInfoErrors) {
  DemoBuilder good(572);
  auto parser = Parser::from_bytes(good.bytes());
  ASSERT_TRUE(parser.has_value());
  EXPECT_EQ(parser->replay_info().playback_ticks, 572);
  EXPECT_EQ(parser->context().tick, kPrologue);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ErrorKind kind;
  };
  std::vector<uint8_t> wrong_magic = good.bytes();
  // Byte 6 is still inside the eight bytes of the magic.
  wrong_magic[6] = '1';
  std::vector<uint8_t> offset_past_end = good.bytes();
  // Bytes 8 and 9 are the low half of the little-endian file-info offset, which becomes at least
  // 65535, far beyond this small demo.
  offset_past_end[8] = 0xFF;
  offset_past_end[9] = 0xFF;
  DemoBuilder not_file_info;
  // The size before the junk frame is added is the offset at which that frame will start. Patching
  // byte 8 alone works while this size is below 256 and the higher offset bytes are zero.
  const uint8_t junk_offset = static_cast<uint8_t>(not_file_info.bytes().size());
  const uint8_t junk[] = {0x00, 0x00};  // field number 0 is never valid
  not_file_info.frame(7, 0, junk);
  std::vector<uint8_t> points_at_junk = not_file_info.bytes();
  points_at_junk[8] = junk_offset;
  // The first case stops at the size check of from_bytes; the second is just long enough to pass
  // it and fails on the magic itself.
  const Case cases[] = {
      {"shorter than 8 bytes", {'P', 'B', 'D'}, ErrorKind::WrongMagic},
      {"16 bytes of another magic", std::vector<uint8_t>(16, 'x'), ErrorKind::WrongMagic},
      {"wrong magic", wrong_magic, ErrorKind::WrongMagic},
      {"file info offset past the end", offset_past_end, ErrorKind::ReplayEncodingError},
      {"file info offset at a frame that is not file info", points_at_junk, ErrorKind::ProtobufDecode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Parser::from_bytes(c.bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), c.kind) << r.error().display();
  }
  EXPECT_EQ(ParserError::wrong_magic().display(), "Supports only Source 2 replays");

  const std::vector<uint8_t> tiny = {'P', 'B', 'D'};
  // from_reader has no size check of its own: the five missing bytes of the magic are read as
  // zeros and the comparison fails, giving the same error kind.
  auto short_source = Parser::from_reader(std::make_unique<stream::MemorySource>(tiny));
  ASSERT_FALSE(short_source.has_value());
  EXPECT_EQ(short_source.error().kind(), ErrorKind::WrongMagic);
  auto missing = Parser::from_file("/nonexistent/demo.dem");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::IoError);
}

TEST(ParserRun, TickNotificationsFollowFrameTicks) {
  DemoBuilder demo;
  demo.frame(8, kPrologue, empty_payload()).frame(3, kPrologue, empty_payload());
  // Ticks 0 and 1 have two frames each, yet the log expects one start and one end per tick:
  // notifications follow changes of the tick, not frames.
  for (uint32_t tick : {0u, 0u, 1u, 1u, 2u}) demo.frame(17, tick, empty_payload());
  std::vector<std::string> log;
  Parser parser = open(demo.bytes());
  parser.add_observer(LogObserver("", Interests::TICK_START | Interests::TICK_END, &log));
  ASSERT_TRUE(parser.run_to_end().has_value());
  EXPECT_EQ(log, (std::vector<std::string>{"start0", "end0", "start1", "end1", "start2", "end2"}));
  EXPECT_TRUE(parser.prologue_completed());
  // The last change was from 1 to 2, and the end of the run does not move previous_tick on.
  EXPECT_EQ(parser.context().previous_tick, 1u);
}

TEST(ParserRun, TickStartComesBeforeTheFrameAndLowerTicksMoveBack) {
  DemoBuilder demo;
  demo.frame(3, kPrologue, empty_payload()).frame(17, 5, empty_payload()).frame(17, 4, empty_payload());
  std::vector<std::string> log;
  Parser parser = open(demo.bytes());
  parser.add_observer(LogObserver("", Interests::TICK_START | Interests::TICK_END | Interests::DEMO_MESSAGE, &log));
  ASSERT_TRUE(parser.run_to_end().has_value());
  // The leading cmd2 is the file-info frame, handled in the prologue like cmd3 and without a tick
  // start. The step from 5 back to 4 sends start4 with no end5 before it; the single end belongs
  // to the tick at which the demo finishes.
  EXPECT_EQ(log, (std::vector<std::string>{"cmd2", "cmd3", "start5", "cmd17", "start4", "cmd17", "end4"}));
}

// With no frame of command 3 the prologue lasts to the end of the data. Ticks 3 and 4 never reach
// the context, so the one final tick end reports the initial 0xFFFFFFFF, printed as 4294967295.
TEST(ParserRun, DemoWithoutSyncTickOnlyEndsOnce) {
  DemoBuilder demo;
  demo.frame(17, 3, empty_payload()).frame(17, 4, empty_payload());
  std::vector<std::string> log;
  Parser parser = open(demo.bytes());
  parser.add_observer(LogObserver("", Interests::TICK_START | Interests::TICK_END, &log));
  ASSERT_TRUE(parser.run_to_end().has_value());
  EXPECT_EQ(log, (std::vector<std::string>{"end4294967295"}));
  EXPECT_FALSE(parser.prologue_completed());
}

TEST(ParserRun, ObserversGetOnlyTheirOwnNotifications) {
  DemoBuilder demo;
  demo.frame(3, kPrologue, empty_payload()).frame(0, 1, empty_payload()).frame(17, 2, empty_payload());
  std::vector<std::string> log;
  Parser parser = open(demo.bytes());
  parser.add_observer(LogObserver("a", Interests::TICK_END, &log));
  parser.add_observer(LogObserver("silent", Interests::empty(), &log));
  parser.add_observer(LogObserver("b", Interests::TICK_START | Interests::REPLAY_END, &log));
  // The union is 0x40 | 0x20 | 0x800 = 0x860; the silent observer is registered but adds no bit.
  EXPECT_EQ(parser.interests(), Interests::TICK_END | Interests::TICK_START | Interests::REPLAY_END);
  ASSERT_TRUE(parser.run_to_end().has_value());
  // The stop frame is reported and the frame after it is still handled.
  EXPECT_EQ(log, (std::vector<std::string>{"b:start1", "b:stop", "a:end1", "b:start2", "a:end2"}));
}

TEST(ParserRun, ObserverErrorEndsTheRun) {
  DemoBuilder demo;
  demo.frame(3, kPrologue, empty_payload()).frame(17, 1, empty_payload()).frame(17, 2, empty_payload());
  std::vector<std::string> log;
  Parser parser = open(demo.bytes());
  LogObserver failing("a", Interests::TICK_START, &log);
  // Set before the observer is moved into its cell; afterwards it can be reached only through the
  // handle.
  failing.fail_on = "start1";
  auto handle = parser.add_observer(std::move(failing));
  parser.add_observer(LogObserver("b", Interests::TICK_START, &log));
  Status run = parser.run_to_end();
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind(), ErrorKind::ObserverError);
  EXPECT_EQ(run.error().display(), "observer a refused start1");
  // Observer b wants the same bit but registered later, so the first error ends the dispatch
  // before its turn, and tick 2 is never started.
  EXPECT_EQ(log, (std::vector<std::string>{"a:start1"}));
  EXPECT_FALSE(handle->is_borrowed());  // the borrow ended with the failing call
}

// Both full packets carry one row for the same table under different keys, so the surviving key
// tells which of them was applied.
TEST(ParserRun, OnlyTheFirstFullPacketChangesTheModel) {
  auto full_packet = [](const std::string& table_row) {
    proto::CDemoFullPacket full;
    proto::CDemoStringTablesTableT table;
    table.table_name = "userinfo";
    proto::CDemoStringTablesItemsT item;
    item.str = table_row;
    table.items.push_back(item);
    // The nested messages are optional; emplace makes them present. The packet stays empty, so
    // only the string table can change the model.
    full.string_table.emplace().tables.push_back(table);
    full.packet.emplace();
    return full;
  };
  proto::CSvcMsgCreateStringTable create;
  create.name = "userinfo";
  DemoBuilder demo;
  // The table is created in the prologue, ahead of both full packets.
  demo.frame(8, kPrologue, PacketBuilder().add(proto::svc_CreateStringTable, create).encoded_packet())
      .frame(3, kPrologue, empty_payload())
      .add(13, 4, full_packet("first"))
      .add(13, 9, full_packet("second"));
  Parser parser = open(demo.bytes());
  ASSERT_TRUE(parser.run_to_end().has_value());
  const auto* table = parser.context().string_tables.find("userinfo");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->row_count(), 1u);
  EXPECT_EQ(table->rows()[0].key, "first");
  ASSERT_NE(table->rows()[0].value, nullptr);  // a frame's row always has a value
  // The second full packet leaves the rows alone but its tick is still recorded: 9, not 4.
  EXPECT_EQ(parser.context().full_packet_tick, 9u);
}

TEST(ParserRun, ErrorsOfFramesEndTheRun) {
  const uint8_t junk[] = {0x00, 0x00};
  DemoBuilder demo;
  // Opening succeeds because it decodes just the file-info frame; the junk is met only when the
  // run reaches it.
  demo.frame(3, kPrologue, empty_payload()).frame(7, 1, junk);
  Parser parser = open(demo.bytes());
  Status run = parser.run_to_end();
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().kind(), ErrorKind::ProtobufDecode);

  DemoBuilder bad_command;
  // A command number the parser does not know is an error, not a frame to skip.
  bad_command.frame(20, 1, empty_payload());
  Parser second = open(bad_command.bytes());
  Status r2 = second.run_to_end();
  ASSERT_FALSE(r2.has_value());
  EXPECT_EQ(r2.error().kind(), ErrorKind::UnknownEnumValue);
}

TEST(ParserRun, SecondRunOnlyRepeatsTheFinalTickEnd) {
  DemoBuilder demo;
  demo.frame(3, kPrologue, empty_payload()).frame(17, 1, empty_payload());
  std::vector<std::string> log;
  Parser parser = open(demo.bytes());
  parser.add_observer(LogObserver("", Interests::TICK_START | Interests::TICK_END | Interests::DEMO_MESSAGE, &log));
  ASSERT_TRUE(parser.run_to_end().has_value());
  // Drops the first run's entries, so that what follows comes from the second run alone.
  log.clear();
  ASSERT_TRUE(parser.run_to_end().has_value());
  // The reader is already at the end, so no frame is handled and no tick starts. The closing tick
  // end is sent again with the tick the context kept.
  EXPECT_EQ(log, (std::vector<std::string>{"end1"}));
}

// The parser takes an exclusive borrow around each callback, so these rules decide when a handle
// may be used.
TEST(SharedCell, BorrowRules) {
  SharedCell<int> cell(5);
  {
    auto a = cell.borrow();
    auto b = cell.borrow();  // any number of shared borrows
    EXPECT_EQ(*a + *b, 10);
  }
  {
    // The inner scopes end each borrow before the next begins; a shared borrow still alive here
    // would make the exclusive one abort.
    auto m = cell.borrow_mut();
    *m = 6;
  }
  EXPECT_EQ(*cell.borrow(), 6);
  // A death test runs its block in a child process, so the abort does not end this test and the
  // borrow taken there does not mark the parent's cell.
  EXPECT_DEATH(
      {
        auto m = cell.borrow_mut();
        auto again = cell.borrow_mut();
      },
      "exclusive borrow while already borrowed");
  EXPECT_DEATH(
      {
        auto m = cell.borrow_mut();
        auto shared = cell.borrow();
      },
      "shared borrow while exclusively borrowed");
}

}  // namespace
}  // namespace tessel::parser
