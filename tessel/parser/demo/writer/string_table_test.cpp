// String-table rewriting end to end on the real recordings: changed entries reach a parse
// of the output, every other row stays as it was, and the writer's model matches.
#include "tessel/parser/demo/writer/string_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tessel/parser/demo/writer/testing/writer_test_support.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser::demo::writer {
namespace {

using testing::Bytes;
using testing::read_file;

// The fixture looks for the first of these to decide whether the tests run; each test then goes
// through the whole list.
const char* const kRecordings[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};
std::string recording(const char* name) { return vantora::testing::recordings_dir() + "/" + name; }

// Has no callbacks; it is registered so that the parse runs with interest in string-table state.
class TablesOnly final : public Observer {
 public:
  Interests interests() const override { return Interests::STRING_TABLE_STATE; }
};

// The optional value keeps a row without a value distinct from one with an empty value, and the
// defaulted comparison treats them as unequal.
struct Row {
  std::string key;
  std::optional<Bytes> value;
  friend bool operator==(const Row&, const Row&) = default;
};
using Tables = std::map<std::string, std::vector<Row>>;

// Copies the rows, so the result outlives the parser. Rows keep their table order, which makes
// comparing two results sensitive to position as well as content.
Tables tables_of(const Context& ctx) {
  Tables out;
  for (const auto& table : ctx.string_tables.tables()) {
    auto& rows = out[table.name()];
    for (const auto& row : table.rows())
      rows.push_back({row.key, row.value ? std::optional<Bytes>(*row.value) : std::nullopt});
  }
  return out;
}

// Failures are reported with EXPECT because gtest's fatal ASSERT macros need a function returning
// void. A demo that cannot be opened gives an empty map.
Tables parse_tables(const Bytes& demo) {
  auto parser = Parser::from_bytes(demo);
  EXPECT_TRUE(parser.has_value());
  if (!parser.has_value()) return {};
  parser->add_observer(TablesOnly());
  Status status = parser->run_to_end();
  EXPECT_TRUE(status.has_value()) << status.error().display();
  return tables_of(parser->context());
}

// Runs one rewriter; returns the output and the writer's tables afterwards.
template <typename R>
std::pair<Bytes, Tables> rewrite(const Bytes& input, R rewriter) {
  auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input),
                                        std::make_unique<stream::VectorSink>());
  EXPECT_TRUE(writer.has_value());
  if (!writer.has_value()) return {};
  writer->add_rewriter(std::move(rewriter));
  Status status = writer->run();
  EXPECT_TRUE(status.has_value()) << status.error().display();
  // Takes the writer apart after the run: the parser holds the model as the writer maintained it,
  // the sink holds the output. The cast below relies on the VectorSink passed in above.
  auto [parser, sink] = std::move(*writer).into_parts();
  return {static_cast<stream::VectorSink&>(*sink).take(), tables_of(parser.context())};
}

// Replaces the name in each non-empty "userinfo" value, leaving the key and the other fields of
// the decoded player info alone.
class AliasPlayers final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::STRING_TABLE_ENTRIES; }
  Status rewrite_string_table_entry(const Context&, uint32_t, std::string_view table,
                                    StringTableEntryUpdate& update) override {
    // Entries of other tables and entries without a payload have nothing to decode and stay
    // unchanged.
    if (table != "userinfo" || !update.value || update.value->empty()) return ok();
    proto::CMsgPlayerInfo info;
    VANTORA_TRY(proto::decode(*update.value, info));
    info.name = proto::wire::ProtoBytes(std::string("Alias"));
    update.set_value(proto::encode(info));
    return ok();
  }
};

// Renames the key of one entry of one table wherever it is carried.
class RenameKey final : public DemoRewriter {
 public:
  RenameKey(std::string table, std::string from, std::string to)
      : table_(std::move(table)), from_(std::move(from)), to_(std::move(to)) {}
  RewriteInterests interests() const override { return RewriteInterests::STRING_TABLE_ENTRIES; }
  Status rewrite_string_table_entry(const Context&, uint32_t, std::string_view table,
                                    StringTableEntryUpdate& update) override {
    // An update that carries no key does not match, so it is left alone; its row keeps the name
    // given by the entry that did carry the key.
    if (table == table_ && update.key == from_) {
      update.key = to_;
      // The key is assigned directly, so the flag has to be set by hand. Without it the writer
      // would take the entry as unchanged and could keep the original bytes.
      update.changed = true;
    }
    return ok();
  }

 private:
  std::string table_, from_, to_;
};

class StringTableRewriteTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a checkout without recordings reports
  // skipped tests, not failures.
  void SetUp() override {
    if (!std::filesystem::exists(recording(kRecordings[0]))) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  }
};

// Builds the expected tables by making the same edit on a parse of the input, then compares them
// with a parse of the output and with the writer's own model.
TEST_F(StringTableRewriteTest, ChangedValuesReachTheOutputAndOtherRowsStay) {
  for (const char* file : kRecordings) {
    SCOPED_TRACE(file);
    const Bytes input = read_file(recording(file));
    Tables expected = parse_tables(input);
    auto [output, writer_tables] = rewrite(input, AliasPlayers());
    const Tables actual = parse_tables(output);
    size_t aliased = 0;
    for (Row& row : expected["userinfo"]) {
      if (!row.value || row.value->empty()) continue;
      proto::CMsgPlayerInfo info;
      ASSERT_TRUE(proto::decode(*row.value, info).has_value());
      // Uses the same decode, assign and encode steps as AliasPlayers, so the values can be
      // compared byte for byte.
      info.name = proto::wire::ProtoBytes(std::string("Alias"));
      row.value = proto::encode(info);
      ++aliased;
    }
    // Without at least one aliased row, the comparisons would also pass for a writer that changes
    // nothing.
    EXPECT_GT(aliased, 0u);
    EXPECT_TRUE(actual == expected);
    EXPECT_TRUE(writer_tables == actual);
  }
}

// Renames one key and expects the rest of the tables to be equal. An entry stream can refer back
// to earlier keys, so re-encoding with one changed key must not alter what the others resolve to.
TEST_F(StringTableRewriteTest, ChangedKeyLeavesEveryOtherKeyResolvingAsBefore) {
  for (const char* file : kRecordings) {
    SCOPED_TRACE(file);
    const Bytes input = read_file(recording(file));
    Tables expected = parse_tables(input);
    // The table with the most keyed rows, whose entry streams are most likely to refer back.
    std::string table;
    size_t best = 0;
    for (const auto& [name, rows] : expected) {
      // Decal entries are passed through undecoded, so a rename could not reach them. Tables of
      // fewer than three rows would leave too few other keys to check.
      if (name == "decalprecache" || name == "instancebaseline" || rows.size() < 3) continue;
      // The strict comparison keeps the first of equally large tables in name order, so the choice
      // is the same on each run.
      if (rows.size() > best) {
        best = rows.size();
        table = name;
      }
    }
    ASSERT_FALSE(table.empty());
    const std::string from = expected[table][1].key;
    ASSERT_FALSE(from.empty());
    const std::string to = "renamed/" + from;
    // The rewriter matches by key and not by index, so each row with that key is renamed here as
    // well.
    for (Row& row : expected[table]) {
      if (row.key == from) row.key = to;
    }
    auto [output, writer_tables] = rewrite(input, RenameKey(table, from, to));
    const Tables actual = parse_tables(output);
    // Compared on its own first so that a failure names the table; the full comparison below then
    // covers the others.
    EXPECT_TRUE(actual.at(table) == expected.at(table)) << table;
    EXPECT_TRUE(actual == expected);
  }
}

}  // namespace
}  // namespace tessel::parser::demo::writer
