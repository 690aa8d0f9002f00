// The replay writer end to end on columns of our own: round grouping and order, the eight
// writable kinds with nulls, the value forms of each kind, refusals and the file handling
// (temporary file, replacement, nothing left behind on failure), read back through the
// round reader.
#include "kestrix/replay/replay_parquet_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrix/replay/parquet/file_writer.h"
#include "kestrix/replay/replay_column_writer.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/testing/round_text.h"
#include "kestrix/replay/testing/scratch_dir.h"
#include "kestrix/replay/testing/vector_column.h"

namespace kestrix::replay {
namespace {

using testing::round_text;
using testing::ScratchDir;
using testing::VectorColumn;
using V = std::vector<std::string>;

constexpr auto N = std::nullopt;
const uint32_t kMissing = 0xFFFFFFFFu;

// Six parse rows: ticks 10, 10, 20, (missing), 30, 40.
struct ParseOutput {
  VectorColumn tick = VectorColumn::i32({10, 10, 20, N, 30, 40});
  // Row 1 holds 2^63 + 1, beyond the signed 64-bit range.
  VectorColumn steamid = VectorColumn::u64({76561198000000001ull, (uint64_t{1} << 63) + 1, N, 1, 2, 3});
  VectorColumn name = VectorColumn::strings({std::string("Nova"), std::string("Quill"), N, "x", "", "\xC3\xA9"});
  VectorColumn health = VectorColumn::u32({100, 4294967295u, N, 0, 5, 6});
  VectorColumn alive = VectorColumn::boolean({true, false, N, true, true, false});
  VectorColumn x = VectorColumn::f32({1.5f, std::numeric_limits<float>::quiet_NaN(), N, -0.25f, 2.0f, 3.0f});
  VectorColumn team = VectorColumn::i32({2, 3, N, -1, 2, 3});
  // Id 7 has no text, but its row 3 has no tick and is never written. Row 5 lies past the five ids
  // and reads as null.
  VectorColumn weapon = VectorColumn::shared({"weapon_ak47", "weapon_m4a1"}, {0, 1, kMissing, 7, 0});  // 5 ids
  VectorColumn inventory = VectorColumn::string_lists(
      {{"weapon_knife", "weapon_glock"}, {}, {"a\"b\\c", "line\nfeed\ttab\x01"}, {}, {"\xC3\xA9"}, {}});

  // The entries point into this object, so it has to outlive every write that uses them. tick is
  // listed as an output column like the rest; the writer also gets it separately for the grouping.
  std::vector<ReplayOutputColumn> columns() const {
    return {{"tick", &tick},     {"steamid", &steamid}, {"name", &name},           {"health", &health},
            {"is_alive", &alive}, {"X", &x},             {"team_num", &team},       {"active_weapon", &weapon},
            {"inventory", &inventory}};
  }
};

// Follows one set of rows through the grouping: tick 30 is row 4 and goes to round -2, tick 10 is
// rows 0 and 1 for round 1, tick 20 is row 2 for round 3 and tick 40 is row 5 for round 5. Row 3
// has no tick and drops out.
TEST(ReplayWriter, GroupsRowsByRoundInAscendingOrder) {
  ScratchDir dir;
  ParseOutput parse;
  const auto columns = parse.columns();
  // Rounds given out of order; tick 20 listed twice goes to its later round 3; round 9's
  // tick has no rows; tick 30 belongs to the negative round, which comes first.
  const int32_t ticks[] = {40, 20, 10, 20, 99, 30};
  const int32_t rounds[] = {5, 9, 1, 3, 9, -2};
  ReplayResult<ReplayWriteResult> result =
      write_replay_parquet(dir.file("replay.parquet"), &parse.tick, columns, ticks, rounds);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Counts the whole tick column, so the dropped row 3 is included.
  EXPECT_EQ(result->rows, 6u);
  EXPECT_EQ(result->parquet_rows, 5);  // the row without a tick is not written
  // Round number, row-group index, row count. Round 9 is absent: its tick 99 has no rows and its
  // claim on tick 20 was overwritten by the later 3.
  const std::vector<std::tuple<int32_t, uint64_t, uint64_t>> expected_groups = {{-2, 0, 1}, {1, 1, 2}, {3, 2, 1}, {5, 3, 1}};
  ASSERT_EQ(result->row_groups.size(), expected_groups.size());
  for (size_t i = 0; i < expected_groups.size(); ++i) {
    EXPECT_EQ(result->row_groups[i].round_number, std::get<0>(expected_groups[i]));
    EXPECT_EQ(result->row_groups[i].row_group, std::get<1>(expected_groups[i]));
    EXPECT_EQ(result->row_groups[i].rows, std::get<2>(expected_groups[i]));
  }

  // The second argument is the row-group index, not the round: index 1 happens to hold round 1,
  // index 2 holds round 3.
  ReplayResult<ReplayRound> round1 = read_replay_round(dir.file("replay.parquet"), 1);
  ASSERT_TRUE(round1.has_value()) << round1.error().message;
  EXPECT_EQ(round_text(*round1),
            (V{"round_number: 1, 1", "tick: 10, 10", "steamid: 76561198000000001, 9223372036854775809",
               "name: 'Nova', 'Quill'", "health: 100, 4294967295", "is_alive: True, False", "X: 1.5, nan",
               "team_num: 2, 3", "active_weapon: 'weapon_ak47', 'weapon_m4a1'",
               "inventory: '[\"weapon_knife\",\"weapon_glock\"]', '[]'"}));

  ReplayResult<ReplayRound> round3 = read_replay_round(dir.file("replay.parquet"), 2);
  ASSERT_TRUE(round3.has_value()) << round3.error().message;
  // Row 2: every value missing; the dictionary id is 0xFFFFFFFF; the list still writes JSON.
  EXPECT_EQ(round_text(*round3),
            (V{"round_number: 3", "tick: 20", "steamid: None", "name: None", "health: None", "is_alive: None",
               "X: None", "team_num: None", "active_weapon: None",
               "inventory: '[\"a\\\"b\\\\c\",\"line\\nfeed\\ttab\\u0001\"]'"}));

  // Row 4 (round -2): its dictionary id 0 resolves; row 5 (round 5) lies past the id list.
  ReplayResult<ReplayRound> first = read_replay_round(dir.file("replay.parquet"), 0);
  ASSERT_TRUE(first.has_value());
  // The texts follow file order with round_number at 0, which puts active_weapon at 8 and
  // inventory at 9.
  EXPECT_EQ(round_text(*first)[8], "active_weapon: 'weapon_ak47'");
  EXPECT_EQ(round_text(*first)[9], "inventory: '[\"\xC3\xA9\"]'");
  ReplayResult<ReplayRound> last = read_replay_round(dir.file("replay.parquet"), 3);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(round_text(*last)[0], "round_number: 5");
  EXPECT_EQ(round_text(*last)[8], "active_weapon: None");
  EXPECT_EQ(dir.entries(), V{"replay.parquet"});  // no temporary file left
}

// With one text, id 1 is the first past the end, so this pins the boundary; both it and the
// missing id read back as null while id 0 gives 'a'.
TEST(ReplayWriter, DictionaryIdBeyondTheTextsIsNull) {
  ScratchDir dir;
  VectorColumn tick = VectorColumn::i32({1, 1, 1});
  VectorColumn weapon = VectorColumn::shared({"a"}, {0, 1, kMissing});
  // The output need not include the tick column; it is passed for grouping only, and round_number
  // is still written first.
  const std::vector<ReplayOutputColumn> columns = {{"w", &weapon}};
  const int32_t ticks[] = {1};
  const int32_t rounds[] = {0};
  ASSERT_TRUE(write_replay_parquet(dir.file("r.parquet"), &tick, columns, ticks, rounds).has_value());
  ReplayResult<ReplayRound> round = read_replay_round(dir.file("r.parquet"), 0);
  ASSERT_TRUE(round.has_value());
  EXPECT_EQ(round_text(*round), (V{"round_number: 0, 0, 0", "w: 'a', None, None"}));
}

// Runs each refusal over an existing file and checks error type, text and folder contents. All of
// them fail before the temporary file is created: in the list check, in the tick checks of add(),
// while building the schema, or in finish() when no tick matched.
TEST(ReplayWriter, RefusalsLeaveNoFileAndKeepAnExistingOne) {
  ScratchDir dir;
  ParseOutput parse;
  const std::vector<uint8_t> old_content = {'o', 'l', 'd'};
  dir.write("replay.parquet", old_content);
  VectorColumn vectors = VectorColumn::other("XYZVec([Some((1.0, 2.0, 3.0))])", 6);
  const int32_t ticks[] = {10};
  const int32_t rounds[] = {1};
  const int32_t no_match[] = {12345};
  // Refused for its kind, before any value is compared with the requested ticks.
  const VectorColumn f32_ticks = VectorColumn::f32({1.0f});
  std::vector<ReplayOutputColumn> with_vectors = parse.columns();
  with_vectors.push_back({"origin", &vectors});
  // An empty name passes the writer's own code and is refused by make_field().
  const std::vector<ReplayOutputColumn> bad_name = {{"", &parse.name}};
  const struct {
    const char* name;
    const ReplayColumnSource* tick;
    std::vector<ReplayOutputColumn> columns;
    std::span<const int32_t> ticks;
    ReplayErrorType type;
    std::string message;
  } cases[] = {
      {"vector column", &parse.tick, with_vectors, ticks, ReplayErrorType::DemoParserException,
       "unsupported replay parquet column type: XYZVec([Some((1.0, 2.0, 3.0))])"},
      {"no tick column", nullptr, parse.columns(), ticks, ReplayErrorType::DemoParserException,
       "replay parse did not return an int32 tick column"},
      {"tick column of floats", &f32_ticks, parse.columns(), ticks, ReplayErrorType::DemoParserException,
       "replay parse did not return an int32 tick column"},
      {"no rows at the ticks", &parse.tick, parse.columns(), no_match, ReplayErrorType::DemoParserException,
       "replay parse returned no rows for requested ticks"},
      {"field refused by the library", &parse.tick, bad_name, ticks, ReplayErrorType::DemoParserException,
       "a field needs a name"},
      {"lengths differ", &parse.tick, parse.columns(), std::span<const int32_t>(), ReplayErrorType::ValueError,
       "ticks and round_numbers must be non-empty lists with identical lengths"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case without ticks gets no rounds either, so what it exercises is the refusal of empty
    // lists. Unequal lengths are covered by the direct call after the loop.
    const std::span<const int32_t> round_span = c.ticks.empty() ? std::span<const int32_t>() : std::span<const int32_t>(rounds);
    ReplayResult<ReplayWriteResult> r =
        write_replay_parquet(dir.file("replay.parquet"), c.tick, c.columns, c.ticks, round_span);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().type, c.type);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(dir.read("replay.parquet"), old_content);
    EXPECT_EQ(dir.entries(), V{"replay.parquet"});
  }
  EXPECT_FALSE(check_replay_ticks(ticks, std::span<const int32_t>(rounds, 0)).has_value());
  EXPECT_TRUE(check_replay_ticks(ticks, rounds).has_value());
}

// The schema is fine, so the failure comes from create(): open() reports ENOENT, which is not
// retried, and strerror() supplies the end of the message.
TEST(ReplayWriter, MissingFolderFailsAtCreation) {
  ScratchDir dir;
  ParseOutput parse;
  const int32_t ticks[] = {10};
  const int32_t rounds[] = {1};
  ReplayResult<ReplayWriteResult> r =
      write_replay_parquet(dir.file("no/such/folder/replay.parquet"), &parse.tick, parse.columns(), ticks, rounds);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "create replay parquet failed: No such file or directory");
}

// The rename puts the new file over the old one in one step. Rounds 1 and 2 become row groups 0
// and 1, so index 1 must hold tick 40.
TEST(ReplayWriter, ReplacesAnExistingFileOnSuccess) {
  ScratchDir dir;
  ParseOutput parse;
  dir.write("replay.parquet", {'o', 'l', 'd'});
  const int32_t ticks[] = {10, 40};
  const int32_t rounds[] = {1, 2};
  ASSERT_TRUE(write_replay_parquet(dir.file("replay.parquet"), &parse.tick, parse.columns(), ticks, rounds).has_value());
  ReplayResult<ReplayRound> round = read_replay_round(dir.file("replay.parquet"), 1);
  ASSERT_TRUE(round.has_value()) << round.error().message;
  EXPECT_EQ(round_text(*round)[1], "tick: 40");
  EXPECT_EQ(dir.entries(), V{"replay.parquet"});
}

// --- Rows given in pieces ---

// Every row group of a file as texts.
std::vector<V> file_text(const std::string& path, size_t groups) {
  std::vector<V> out;
  for (size_t g = 0; g < groups; ++g) {
    ReplayResult<ReplayRound> round = read_replay_round(path, g);
    // EXPECT rather than ASSERT, which needs a function returning void. A group that cannot be
    // read is left out, so the result is shorter.
    EXPECT_TRUE(round.has_value());
    if (round.has_value()) out.push_back(round_text(*round));
  }
  return out;
}

// Eight parse rows at ticks 10 10 20 20 30 40 40 50 and three pieces of them; rounds 1 (ticks
// 10, 20), 2 (30) and 3 (40, 50).
struct Piece {
  VectorColumn tick, health, weapon;
  std::optional<VectorColumn> armor;  // a column only some pieces hold data for
  std::vector<ReplayOutputColumn> columns() const {
    // armor is listed even without data, as a null column, because each piece has to name the same
    // columns in the same order. The pointers refer to this Piece, which has to stay in place.
    return {{"tick", &tick}, {"health", &health}, {"armor", armor ? &*armor : nullptr}, {"weapon", &weapon}};
  }
};
Piece piece(std::vector<std::optional<int32_t>> ticks, std::vector<std::optional<uint32_t>> health,
            std::vector<std::string> weapons, std::optional<std::vector<std::optional<int32_t>>> armor) {
  std::vector<uint32_t> ids(weapons.size());
  // Row i gets id i, so every piece has its own text list and one weapon can have different ids: b
  // is id 1 in the first piece below and id 0 in the second. Only the resolved text can match
  // across pieces.
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint32_t>(i);
  Piece p{VectorColumn::i32(std::move(ticks)), VectorColumn::u32(std::move(health)),
          VectorColumn::shared(std::move(weapons), std::move(ids)), std::nullopt};
  if (armor) p.armor = VectorColumn::i32(std::move(*armor));
  return p;
}

// The first piece puts three rows into round 1, and the group stays open. The second adds tick 20
// as its fourth row, and tick 30 then closes round 1 and opens round 2. The empty piece changes
// nothing, the last one fills round 3, and finish() closes it.
TEST(ReplayPieces, PiecesGiveTheFileTheirWholeOutputGives) {
  ScratchDir dir;
  const int32_t ticks[] = {10, 20, 30, 40, 50};
  const int32_t rounds[] = {1, 1, 2, 3, 3};
  // Its armor is null wherever the matching piece below has no armor data at all.
  const Piece whole = piece({10, 10, 20, 20, 30, 40, 40, 50}, {1, 2, 3, 4, 5, 6, 7, 8},
                            {"a", "b", "a", "b", "c", "a", "b", "a"}, std::vector<std::optional<int32_t>>{
                                                                           9, 9, 8, std::nullopt, std::nullopt, std::nullopt,
                                                                           std::nullopt, std::nullopt});
  const std::string one = dir.file("one.parquet");
  ReplayResult<ReplayWriteResult> expected = write_replay_parquet(one, &whole.tick, whole.columns(), ticks, rounds);
  ASSERT_TRUE(expected.has_value()) << expected.error().message;

  // Round 1 ends inside the first piece's successor; the third piece starts round 3's rows;
  // the armor column has data only in the first piece; an empty piece between them.
  const Piece a = piece({10, 10, 20}, {1, 2, 3}, {"a", "b", "a"}, std::vector<std::optional<int32_t>>{9, 9, 8});
  const Piece b = piece({20, 30}, {4, 5}, {"b", "c"}, std::nullopt);
  const Piece empty = piece({}, {}, {}, std::nullopt);
  const Piece c = piece({40, 40, 50}, {6, 7, 8}, {"a", "b", "a"}, std::nullopt);
  const std::string pieces_path = dir.file("pieces.parquet");
  ReplayFileWriter writer(pieces_path, ticks, rounds);
  for (const Piece* p : {&a, &b, &empty, &c}) {
    ReplayResult<bool> taken = writer.add(&p->tick, p->columns());
    ASSERT_TRUE(taken.has_value()) << taken.error().message;
    // True also for the empty piece, whose tick column has length zero.
    EXPECT_TRUE(*taken);
  }
  ReplayResult<ReplayWriteResult> written = writer.finish();
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // The pieces add up to 3 + 2 + 0 + 3 rows, the same 8 as in one go.
  EXPECT_EQ(written->rows, expected->rows);
  EXPECT_EQ(written->parquet_rows, expected->parquet_rows);
  ASSERT_EQ(written->row_groups.size(), 3u);
  for (size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(written->row_groups[g].round_number, expected->row_groups[g].round_number);
    EXPECT_EQ(written->row_groups[g].rows, expected->row_groups[g].rows);
  }
  EXPECT_EQ(file_text(pieces_path, 3), file_text(one, 3));
  // Row group 0 is round 1; text 3 is armor, after round_number, tick and health. Its last row
  // came with a null column and was written as null.
  EXPECT_EQ(file_text(pieces_path, 3)[0][3], "armor: 9, 9, 8, None") << "the second piece's row has no armor";
}

// Each case gives a fresh writer a first piece that closes round 1 and leaves round 2 open, with
// no armor in the schema, then a second piece that cannot follow it.
TEST(ReplayPieces, RowsThatCannotBeWrittenAsTheyComeAskForTheWholeOutput) {
  ScratchDir dir;
  const int32_t ticks[] = {10, 20, 30};
  const int32_t rounds[] = {1, 2, 3};
  const Piece first = piece({10, 20}, {1, 2}, {"a", "b"}, std::nullopt);
  const Piece with_armor = piece({30}, {3}, {"a"}, std::vector<std::optional<int32_t>>{1});
  // Tick 10 belongs to round 1, which lies before the open round 2.
  const Piece back_in_round_one = piece({10}, {3}, {"a"}, std::nullopt);
  Piece other_type = piece({30}, {3}, {"a"}, std::nullopt);
  // The same value, but signed where the schema has an unsigned column.
  other_type.health = VectorColumn::i32({3});
  const struct {
    const char* name;
    const Piece* second;
  } cases[] = {{"a column the schema lacks", &with_armor},
               {"a round that was written", &back_in_round_one},
               {"a column of another type", &other_type}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayFileWriter writer(dir.file("replay.parquet"), ticks, rounds);
    ReplayResult<bool> taken = writer.add(&first.tick, first.columns());
    ASSERT_TRUE(taken.has_value() && *taken);
    taken = writer.add(&c.second->tick, c.second->columns());
    ASSERT_TRUE(taken.has_value());
    EXPECT_FALSE(*taken);
    // Offers the piece again: the first refusal sticks for the life of the writer.
    taken = writer.add(&c.second->tick, c.second->columns());
    EXPECT_FALSE(taken.has_value() && *taken) << "nothing more is taken";
  }
  // No writer reached finish(), so each destructor unlinked the temporary file its first piece had
  // created, and replay.parquet never appeared.
  EXPECT_EQ(dir.entries(), V{}) << "the abandoned files are removed";
}

// The column writer on its own: an unsupported kind writes nothing; an empty index list
// writes an empty chunk.
TEST(ReplayColumnWriter, RefusesOtherKindsAndWritesEmptyChunks) {
  parquet::Result<parquet::Field> f =
      parquet::make_field("c", parquet::PhysicalType::Int32, parquet::Annotation::None, parquet::Repetition::Optional);
  ASSERT_TRUE(f.has_value());
  parquet::WriterSettings settings;
  parquet::ColumnWriter writer(*f, settings);
  const VectorColumn lists = VectorColumn::other("U64Vec([[1, 2]])", 1);
  const uint64_t rows[] = {0};
  parquet::Status refused = write_replay_column(writer, lists, rows);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "unsupported replay parquet column type: U64Vec([[1, 2]])");
  // The refusal left no rows behind, so the same writer can serve the checks below.
  EXPECT_EQ(writer.rows(), 0u);
  const VectorColumn ints = VectorColumn::i32({1});
  EXPECT_TRUE(write_replay_column(writer, ints, {}).has_value());
  EXPECT_EQ(writer.rows(), 0u);
  // A type mismatch between column and writer is the writer's error text.
  const VectorColumn texts = VectorColumn::strings({std::string("a")});
  // Texts are a writable kind, so this passes the kind check and fails only at the INT32 writer.
  parquet::Status mismatch = write_replay_column(writer, texts, rows);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message, "column c: values of type BYTE_ARRAY for a column of type INT32");
}

TEST(ReplayColumnWriter, StringListsAsCompactJson) {
  const struct {
    std::vector<std::string> list;
    std::string json;
  } cases[] = {
      {{}, "[]"},
      {{""}, "[\"\"]"},
      {{"a", "b"}, "[\"a\",\"b\"]"},
      {{"q\"uote", "back\\slash"}, "[\"q\\\"uote\",\"back\\\\slash\"]"},
      {{"\b\t\n\f\r"}, "[\"\\b\\t\\n\\f\\r\"]"},
      {{std::string("\x00\x1f\x7f", 3)}, "[\"\\u0000\\u001f\x7f\"]"},
      {{"\xC3\xA9/\xF0\x9F\x98\x80"}, "[\"\xC3\xA9/\xF0\x9F\x98\x80\"]"},
  };
  for (const auto& c : cases) {
    const VectorColumn column = VectorColumn::string_lists({c.list});
    std::string out;
    append_json_string_list(column, 0, out);
    EXPECT_EQ(out, c.json);
  }
}

}  // namespace
}  // namespace kestrix::replay
