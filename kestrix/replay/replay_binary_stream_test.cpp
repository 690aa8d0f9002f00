// The CS2RPL01 stream: golden bytes of a small round, empty and duplicate frames, dropped
// rows whose texts still enter the string table, the length formula, the metadata block and
// every field conversion.
#include "kestrix/replay/replay_binary_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "kestrix/replay/parquet/testing/parquet_test_files.h"
#include "kestrix/replay/parquet/testing/test_columns.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/testing/scratch_dir.h"

namespace kestrix::replay {
namespace {

using namespace parquet;
using nlohmann::json;
using parquet::testing::half_bytes;
using parquet::testing::TestColumn;
using parquet::testing::test_field;
using replay::testing::ScratchDir;
using O = std::optional<parquet::testing::Value>;

// The stream taken apart, checking every offset against the layout on the way.
struct Decoded {
  json metadata;
  std::vector<int32_t> ticks;
  // One entry more than there are ticks: frame f owns the rows from offsets[f] up to offsets[f +
  // 1].
  std::vector<uint32_t> offsets;
  std::vector<ReplayPlayerRow> rows;
};

// Copies the bytes out because an arbitrary offset into the vector need not be aligned for T.
template <typename T>
T load(const std::vector<uint8_t>& b, size_t at) {
  T v;
  EXPECT_LE(at + sizeof v, b.size());
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Works out each position with its own arithmetic and calls none of the writer's helpers, so a
// changed layout shows up as a mismatch and cannot cancel itself out. Padding bytes are stepped
// over without a look; the golden test and the layout formula test cover them.
Decoded decode(const std::vector<uint8_t>& b) {
  Decoded d;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "CS2RPL01");
  EXPECT_EQ(load<uint16_t>(b, 8), 1);
  EXPECT_EQ(load<uint16_t>(b, 10), 0);
  const uint32_t length = load<uint32_t>(b, 12);
  // The metadata is parsed first because the frame and row counts needed for the rest of the walk
  // are found only there.
  d.metadata = json::parse(std::string(b.begin() + 16, b.begin() + 16 + length));
  const size_t frames = d.metadata.at("frame_count");
  const size_t rows = d.metadata.at("row_count");
  // The stored length is unpadded: a length of 2 ends at 18, and the ticks begin at 20.
  size_t at = (16 + length + 3) / 4 * 4;
  for (size_t f = 0; f < frames; ++f, at += 4) d.ticks.push_back(load<int32_t>(b, at));
  for (size_t f = 0; f <= frames; ++f, at += 4) d.offsets.push_back(load<uint32_t>(b, at));
  at = (at + 7) / 8 * 8;
  d.rows.resize(rows);
  // Reads one field for every row before the next field starts. `at` is shared by reference, so
  // each call continues where the previous one stopped and the calls below must stay in stream
  // order.
  auto column = [&](auto member, size_t align) {
    at = (at + align - 1) / align * align;
    for (ReplayPlayerRow& r : d.rows) {
      using T = std::remove_reference_t<decltype(r.*member)>;
      r.*member = load<T>(b, at);
      at += sizeof(T);
    }
  };
  // The alignments are spelled out as numbers and not taken from the member types, which keeps
  // them a separate statement of the layout.
  column(&ReplayPlayerRow::steamid, 8);
  column(&ReplayPlayerRow::name_id, 4);
  column(&ReplayPlayerRow::team_num, 1);
  column(&ReplayPlayerRow::flags, 1);
  column(&ReplayPlayerRow::health, 2);
  column(&ReplayPlayerRow::armor, 2);
  column(&ReplayPlayerRow::balance, 4);
  column(&ReplayPlayerRow::equipment_value, 4);
  column(&ReplayPlayerRow::x, 4);
  column(&ReplayPlayerRow::y, 4);
  column(&ReplayPlayerRow::z, 4);
  column(&ReplayPlayerRow::yaw, 4);
  column(&ReplayPlayerRow::flash_duration, 4);
  column(&ReplayPlayerRow::inventory_id, 4);
  column(&ReplayPlayerRow::active_weapon_id, 4);
  column(&ReplayPlayerRow::active_weapon_name_id, 4);
  column(&ReplayPlayerRow::player_color_id, 4);
  EXPECT_EQ(at, b.size()) << "nothing follows the last column";
  return d;
}

// Holds a parquet file in its own scratch directory, so the path is meant to be used only while
// the Round exists.
class Round {
 public:
  // `groups` lists the rows of each row group; left empty, all rows go into one group sized by the
  // first column.
  explicit Round(std::vector<TestColumn> columns, std::vector<size_t> groups = {}, const WriterSettings& settings = {}) {
    if (groups.empty()) groups = {columns.empty() ? 0 : columns[0].values.size()};
    Result<std::vector<uint8_t>> f = parquet::testing::write_file(columns, groups, settings);
    // A constructor cannot use ASSERT, so a failed write is recorded here and the file is simply
    // not created; a later stream call then reports an open failure.
    EXPECT_TRUE(f.has_value()) << f.error().message;
    if (f.has_value()) dir_.write("round.parquet", *f);
  }
  std::string path() const { return dir_.file("round.parquet"); }
  parquet::Result<std::vector<uint8_t>, std::string> stream(std::vector<int32_t> ticks, std::string_view meta = "{}",
                                                           uint64_t row_group = 0) const {
    return build_replay_binary_stream(path(), row_group, ticks, meta);
  }

 private:
  ScratchDir dir_;
};

// An empty optional in `v` stands for a null cell.
TestColumn ints(const char* name, std::vector<O> v, Annotation a = Annotation::None) {
  return {test_field(name, PhysicalType::Int32, a), std::move(v), {}};
}
TestColumn texts(const char* name, std::vector<O> v) {
  return {test_field(name, PhysicalType::ByteArray, Annotation::String), std::move(v), {}};
}
// Builds a std::string explicitly so that the cell holds text and does not depend on how a
// character pointer would convert.
O s(const char* v) { return O(std::string(v)); }

TEST(BinaryStream, GoldenBytesOfAnOddRound) {
  // The second row has team 1 and is dropped, which leaves one row, an odd count, and so forces
  // the two padding bytes before the balance column.
  const Round round({ints("tick", {O(100), O(101)}), texts("name", {s("Nova"), s("Quill")}),
                     ints("team_num", {O(2), O(1)}), ints("health", {O(90), O(100)}),
                     {test_field("X", PhysicalType::Float), {O(1.5f), O(2.0f)}, {}}});
  auto out = round.stream({100, 101});
  ASSERT_TRUE(out.has_value()) << out.error();
  // The strings hold "Quill" although its row is gone, and index 0 is the empty text that missing
  // values refer to. The keys come out in alphabetical order.
  const std::string meta = R"({"frame_count":2,"protocol":"cs2-replay-binary-v1","row_count":1,"strings":["","Nova","Quill"]})";
  // Sixteen fixed bytes: the eight letters, two 16-bit numbers and a 32-bit metadata length. That
  // length is below 256, so its upper three bytes are zero.
  std::vector<uint8_t> golden = {'C', 'S', '2', 'R', 'P', 'L', '0', '1', 1, 0, 0, 0, static_cast<uint8_t>(meta.size()), 0, 0, 0};
  golden.insert(golden.end(), meta.begin(), meta.end());
  // The offsets 0, 1, 1 say that frame 0 has one row and frame 1 none. From 136 the columns take
  // 62 bytes plus 2 of padding, so the stream ends at 200.
  const std::vector<uint8_t> tail = {
      0,                                   // 16 + 95 = 111 -> 112
      100, 0, 0, 0, 101, 0, 0, 0,          // ticks
      0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // offsets
      0, 0, 0, 0,                          // 112 + 20 = 132 -> 136
      0, 0, 0, 0, 0, 0, 0, 0,              // steamid 0
      1, 0, 0, 0,                          // nameId "Nova"
      2,                                   // teamNum
      0,                                   // flags
      90, 0,                               // health
      0, 0,                                // armor
      0, 0,                                // padding: R is odd
      0, 0, 0, 0, 0, 0, 0, 0,              // balance, equipmentValue
      0, 0, 0xC0, 0x3F,                    // x 1.5
      0, 0, 0, 0, 0, 0, 0, 0,              // y, z
      0, 0, 0, 0, 0, 0, 0, 0,              // yaw, flashDuration
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the four string ids
  };
  golden.insert(golden.end(), tail.begin(), tail.end());
  // Guards the sums noted beside the expected bytes: if the metadata text changes length, the
  // paddings there have to be worked out again.
  EXPECT_EQ(meta.size(), 95u);
  EXPECT_EQ(*out, golden);
}

TEST(BinaryStream, FramesWithoutRowsAndDuplicateTicks) {
  const Round round({ints("tick", {O(100), O(100), O(101)}), ints("team_num", {O(2), O(3), O(3)})});
  // No row has any of these ticks, so all four offsets are zero and the stream still has its full
  // head.
  auto none = round.stream({5, 6, 7});
  ASSERT_TRUE(none.has_value());
  const Decoded empty = decode(*none);
  EXPECT_EQ(empty.metadata.at("frame_count"), 3);
  EXPECT_EQ(empty.metadata.at("row_count"), 0);
  EXPECT_EQ(empty.offsets, (std::vector<uint32_t>{0, 0, 0, 0}));
  // With no rows the columns add nothing, and the stream ends at the head's padding to 8.
  EXPECT_EQ(none->size() % 8, 0u);

  // When a tick is listed twice, the later frame takes all its rows and the earlier one stays
  // empty.
  auto twice = round.stream({100, 100});
  ASSERT_TRUE(twice.has_value());
  const Decoded d = decode(*twice);
  EXPECT_EQ(d.ticks, (std::vector<int32_t>{100, 100}));
  EXPECT_EQ(d.offsets, (std::vector<uint32_t>{0, 0, 2}));  // frame 0 empty, frame 1 both rows
  ASSERT_EQ(d.rows.size(), 2u);
  // Within a frame the rows keep their order in the file.
  EXPECT_EQ(d.rows[0].team_num, 2);
  EXPECT_EQ(d.rows[1].team_num, 3);
}

TEST(BinaryStream, DroppedRowsStillEnterTheStringTable) {
  const auto null = std::nullopt;
  // Rows: spectator (1), unassigned (0), no tick, kept, team out of range, kept at a tick
  // that is not sampled.
  const Round round({ints("tick", {O(100), O(100), null, O(100), O(100), O(55)}),
                     texts("name", {s("spectator"), s("zero"), s("ghost"), s("Nova"), s("wide"), s("late")}),
                     ints("team_num", {O(1), O(0), O(2), O(3), O(200), O(2)}),
                     texts("inventory", {s("[\"a\"]"), null, s("[]"), s("[\"b\"]"), null, null})});
  auto out = round.stream({100});
  ASSERT_TRUE(out.has_value()) << out.error();
  const Decoded d = decode(*out);
  // Ids follow first use, row by row, and within a row the name comes before the inventory. A null
  // adds nothing, so "zero" is followed directly by the next row's "ghost".
  EXPECT_EQ(d.metadata.at("strings"),
            json({"", "spectator", "[\"a\"]", "zero", "ghost", "[]", "Nova", "[\"b\"]", "wide", "late"}));
  ASSERT_EQ(d.rows.size(), 1u);
  // Four earlier names and inventories of dropped rows are not the whole count: "", "spectator",
  // its inventory, "zero", "ghost" and "[]" fill 0 to 5, which makes the kept row's name 6.
  EXPECT_EQ(d.rows[0].name_id, 6u);
  EXPECT_EQ(d.rows[0].inventory_id, 7u);

  // Fractional, 64-bit and missing team columns: nothing is kept.
  const Round fractional({{test_field("tick", PhysicalType::Double), {O(100.5), O(100.0)}, {}},
                          ints("team_num", {O(2), O(2)})});
  // The first tick, 2^40, does not fit a 32-bit sample tick and must not be cut down to one; the
  // second row stays.
  const Round wide({{test_field("tick", PhysicalType::Int64), {O(int64_t{1} << 40), O(int64_t{100})}, {}},
                    ints("team_num", {O(2), O(3)})});
  // Without a team column there is no team 2 or 3 to match, so the row goes.
  const Round no_team({ints("tick", {O(100)}), texts("name", {s("Nova")})});
  for (const Round* r : {&fractional, &wide, &no_team}) {
    auto stream = r->stream({100});
    ASSERT_TRUE(stream.has_value());
    // The fractional round expects no rows even for its second tick of exactly 100.0: a
    // floating-point tick column is not converted.
    const size_t expected = r == &wide ? 1u : 0u;  // the 64-bit column's tick 100 fits
    EXPECT_EQ(decode(*stream).rows.size(), expected);
  }
  auto names = no_team.stream({100});
  EXPECT_EQ(decode(*names).metadata.at("strings"), json({"", "Nova"}));
}

TEST(BinaryStream, LengthFollowsTheLayoutFormula) {
  // The counts are both even and odd, because an odd count needs padding inside the columns, and
  // zero because then the columns vanish.
  for (size_t rows : {0u, 1u, 2u, 7u}) {
    std::vector<O> tick(rows, O(100)), team(rows, O(2));
    const Round round({ints("tick", tick), ints("team_num", team)}, {rows});
    for (size_t frames : {1u, 2u, 5u}) {
      // Pads 0 to 3 take the metadata length through every remainder modulo 4.
      for (size_t pad : {0u, 1u, 2u, 3u, 10u}) {
        // All frames but the last ask for tick 7, which no row has, so every row lands in the last
        // frame.
        std::vector<int32_t> ticks(frames, 7);
        ticks.back() = 100;
        const std::string meta = "{\"p\":\"" + std::string(pad, 'x') + "\"}";
        auto out = round.stream(ticks, meta);
        ASSERT_TRUE(out.has_value());
        // The length is read from the stream because the metadata is rewritten with added keys and
        // is longer than `meta`.
        const size_t l = load<uint32_t>(*out, 12);
        const size_t a = (16 + l + 3) / 4 * 4;
        // Each frame takes a 4-byte tick and a 4-byte offset, and the closing offset adds 4.
        const size_t c = (a + 8 * frames + 4 + 7) / 8 * 8;
        // A row takes 8 + 4 + 1 + 1 + 2 + 2 = 18 bytes up to armor and eleven 4-byte fields after
        // it, 62 in all. With one row the balance column would start 18 bytes in, so it moves to
        // 20.
        EXPECT_EQ(out->size(), c + 62 * rows + (rows % 2 == 1 ? 2 : 0)) << frames << " " << rows << " " << l;
        EXPECT_EQ(decode(*out).rows.size(), rows);
        // Laid out into a buffer that holds other bytes (as the module's bytes object may),
        // every byte is written, the paddings included.
        auto gathered = gather_replay_binary_stream(round.path(), 0, ticks, meta);
        ASSERT_TRUE(gathered.has_value());
        // The filler is not zero, so a byte that lay_out leaves alone differs from the stream
        // built in a zeroed vector.
        std::vector<uint8_t> reused(gathered->size(), 0xAA);
        gathered->lay_out(reused);
        EXPECT_EQ(reused, *out) << frames << " " << rows << " " << l;
      }
    }
  }
}

TEST(BinaryStream, MetadataIsCanonicalJson) {
  const Round round({ints("tick", {O(100)}), ints("team_num", {O(2)})});
  // The caller's row_count of 99 must give way to the real count of 1. Outer spaces go, keys are
  // sorted at every level, and arrays keep their order.
  auto out = round.stream({100}, " {\"fps\": 8, \"b\": {\"z\": 1, \"a\": [2, {\"y\": 0, \"x\": null}]}, \"row_count\": 99} ");
  ASSERT_TRUE(out.has_value()) << out.error();
  const uint32_t length = load<uint32_t>(*out, 12);
  EXPECT_EQ(std::string(out->begin() + 16, out->begin() + 16 + length),
            R"({"b":{"a":[2,{"x":null,"y":0}],"z":1},"fps":8,"frame_count":1,"protocol":"cs2-replay-binary-v1","row_count":1,"strings":[""]})");
  // A null prefix marks the one input that has to be accepted.
  const struct {
    const char* meta;
    const char* prefix;
  } refused[] = {
      {"[]", "metadata JSON must be an object"},
      {"5", "metadata JSON must be an object"},
      {"", "invalid metadata JSON: "},
      {"{\"a\":1} x", "invalid metadata JSON: "},
      {"{\"deep\":[\"]]]\",{\"x\":1}]}", nullptr},
  };
  for (const auto& r : refused) {
    if (r.prefix == nullptr) {  // brackets inside strings do not count as nesting
      EXPECT_TRUE(round.stream({100}, r.meta).has_value());
      continue;
    }
    auto failed = round.stream({100}, r.meta);
    ASSERT_FALSE(failed.has_value()) << r.meta;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the prefix.
    EXPECT_EQ(failed.error().rfind(r.prefix, 0), 0u) << failed.error();
    // The texts starting with "metadata" are complete, so equal length is enough; those starting
    // with "invalid" must carry some detail after the prefix.
    EXPECT_GT(failed.error().size(), std::string(r.prefix).size() - (r.prefix[0] == 'm' ? 1 : 0));
  }
}

TEST(BinaryStream, DeeplyNestedMetadataIsRefused) {
  const Round round({ints("tick", {O(100)}), ints("team_num", {O(2)})});
  // The input is balanced and valid JSON, so depth is the only ground for refusing it. A recursive
  // parser without a limit could exhaust the stack here.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  auto out = round.stream({100}, deep);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "invalid metadata JSON: nesting deeper than 512");
  // Five hundred arrays inside one object make 501 levels, still under the limit of 512.
  const std::string fine = "{\"a\":" + std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_TRUE(round.stream({100}, fine).has_value());
}

TEST(BinaryStream, FailuresBeforeAnyRowIsRead) {
  const Round round({ints("tick", {O(100)}), ints("team_num", {O(2)})});
  // Both arguments are bad; the empty tick list is reported because it is checked before the file
  // is opened.
  EXPECT_EQ(build_replay_binary_stream("/no/such/file", 0, {}, "{}").error(), "sample_ticks must not be empty");
  const int32_t ticks[] = {100};
  EXPECT_EQ(build_replay_binary_stream("/no/such/file", 0, ticks, "{}").error(),
            "open replay parquet failed: No such file or directory");
  // Row groups count from 0 and this file has one, so 1 is the first index out of range.
  EXPECT_EQ(round.stream({100}, "{}", 1).error(), "row_group 1 is out of range");
}

// One row at tick 100, team 2, plus the column under test; the record as the stream has it.
ReplayPlayerRow convert(TestColumn column) {
  // The tested column must hold exactly one value, to match the single tick and team.
  const Round round({ints("tick", {O(100)}), ints("team_num", {O(2)}), std::move(column)});
  auto out = round.stream({100});
  EXPECT_TRUE(out.has_value());
  // EXPECT records a failure without leaving the function, so this return keeps the failed result
  // from being dereferenced.
  if (!out.has_value()) return {};
  const Decoded d = decode(*out);
  EXPECT_EQ(d.rows.size(), 1u);
  return d.rows.empty() ? ReplayPlayerRow{} : d.rows[0];
}

TEST(BinaryStream, FieldConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The annotation decides how the same 64 bits are read: with UInt64, a negative argument stands
  // for a value from 2^63 up.
  const auto i64 = [](const char* n, int64_t v, Annotation a = Annotation::None) {
    return TestColumn{test_field(n, PhysicalType::Int64, a), {O(v)}, {}};
  };
  const auto f32 = [](const char* n, float v) { return TestColumn{test_field(n, PhysicalType::Float), {O(v)}, {}}; };
  const auto f64 = [](const char* n, double v) { return TestColumn{test_field(n, PhysicalType::Double), {O(v)}, {}}; };
  const auto flag = [](const char* n, bool v) { return TestColumn{test_field(n, PhysicalType::Boolean), {O(v)}, {}}; };
  // Has no String annotation, unlike texts(), so the cases can show that raw bytes count as text
  // only when they are valid UTF-8.
  const auto bytes = [](const char* n, std::string v) { return TestColumn{test_field(n, PhysicalType::ByteArray), {O(v)}, {}}; };
  // A half float is stored as a two-byte fixed-length array. The bits 0x3E00 used below mean 1.5:
  // exponent zero and half of the fraction range.
  const auto half = [](const char* n, uint16_t bits) {
    return TestColumn{test_field(n, PhysicalType::FixedLenByteArray, Annotation::Float16, Repetition::Optional, {2, 0, 0}),
                      {O(half_bytes(bits))}, {}};
  };
  using R = ReplayPlayerRow;
  // The bit pattern of 2^63 + 5, which is a negative number when taken as signed.
  const int64_t big = static_cast<int64_t>((uint64_t{1} << 63) + 5);
  // A value of the wrong type or out of range becomes 0 and is neither wrapped nor clamped: health
  // 70000 gives 0, not 4464 and not 65535. Text fields expect id 1 because the tested text is the
  // first after the empty one. The flag cases show bits 0x1, 0x2 and 0x8, set by true or by a
  // nonzero integer but not by text. Column names match by exact case, so "x" does not fill the X
  // field.
  const struct {
    const char* name;
    TestColumn column;
    std::function<bool(const R&)> check;
  } cases[] = {
      {"steamid unsigned above 2^63", i64("steamid", big, Annotation::UInt64), [](const R& r) { return r.steamid == (uint64_t{1} << 63) + 5; }},
      {"steamid negative", i64("steamid", -5), [](const R& r) { return r.steamid == 0; }},
      {"steamid signed", i64("steamid", 76561198000000001), [](const R& r) { return r.steamid == 76561198000000001u; }},
      {"steamid text", texts("steamid", {s("7")}), [](const R& r) { return r.steamid == 0; }},
      {"name text", texts("name", {s("Nova")}), [](const R& r) { return r.name_id == 1; }},
      {"name utf-8 bytes", bytes("name", "\xC3\xA9"), [](const R& r) { return r.name_id == 1; }},
      {"name invalid bytes", bytes("name", "\xFF"), [](const R& r) { return r.name_id == 0; }},
      {"name integer", ints("name", {O(5)}), [](const R& r) { return r.name_id == 0; }},
      {"X integer", ints("X", {O(-7)}), [](const R& r) { return r.x == -7.0f; }},
      {"Y double", f64("Y", 0.1), [](const R& r) { return r.y == 0.1f; }},
      {"Z half", half("Z", 0x3E00), [](const R& r) { return r.z == 1.5f; }},
      {"X nan stays nan", f32("X", nan), [](const R& r) { return std::isnan(r.x); }},
      {"yaw unsigned 2^63", i64("yaw", static_cast<int64_t>(uint64_t{1} << 63), Annotation::UInt64), [](const R& r) { return r.yaw == 0.0f; }},
      {"yaw boolean", flag("yaw", true), [](const R& r) { return r.yaw == 0.0f; }},
      {"flash negative", f32("flash_duration", -1.5f), [](const R& r) { return r.flash_duration == 0.0f; }},
      {"flash nan", f32("flash_duration", nan), [](const R& r) { return r.flash_duration == 0.0f && !std::isnan(r.flash_duration); }},
      {"flash positive", f64("flash_duration", 2.5), [](const R& r) { return r.flash_duration == 2.5f; }},
      {"health 70000", ints("health", {O(70000)}), [](const R& r) { return r.health == 0; }},
      {"health -5", ints("health", {O(-5)}), [](const R& r) { return r.health == 0; }},
      {"health 100 unsigned", ints("health", {O(100)}, Annotation::UInt8), [](const R& r) { return r.health == 100; }},
      {"armor 65535", ints("armor", {O(65535)}), [](const R& r) { return r.armor == 65535; }},
      {"balance max", ints("balance", {O(2147483647)}), [](const R& r) { return r.balance == 2147483647; }},
      {"balance beyond 32 bits", i64("balance", 2147483648), [](const R& r) { return r.balance == 0; }},
      {"balance negative", ints("balance", {O(-1)}), [](const R& r) { return r.balance == 0; }},
      {"equipment value", ints("current_equip_value", {O(4700)}), [](const R& r) { return r.equipment_value == 4700; }},
      {"alive boolean", flag("is_alive", true), [](const R& r) { return r.flags == 0x1; }},
      {"helmet integer", ints("has_helmet", {O(5)}), [](const R& r) { return r.flags == 0x2; }},
      {"defuser zero", ints("has_defuser", {O(0)}), [](const R& r) { return r.flags == 0; }},
      {"c4 boolean", flag("has_c4", true), [](const R& r) { return r.flags == 0x8; }},
      {"alive text", texts("is_alive", {s("true")}), [](const R& r) { return r.flags == 0; }},
      {"inventory text", texts("inventory", {s("[]")}), [](const R& r) { return r.inventory_id == 1; }},
      {"active weapon bytes", bytes("active_weapon", "weapon_ak47"), [](const R& r) { return r.active_weapon_id == 1; }},
      {"active weapon name", texts("active_weapon_name", {s("AK-47")}), [](const R& r) { return r.active_weapon_name_id == 1; }},
      {"colour name", texts("player_color", {s("green")}), [](const R& r) { return r.player_color_id == 1; }},
      {"colour number", ints("player_color", {O(-3)}), [](const R& r) { return r.player_color_id == 1; }},
      {"colour unsigned 2^63", i64("player_color", static_cast<int64_t>(uint64_t{1} << 63), Annotation::UInt64), [](const R& r) { return r.player_color_id == 0; }},
      {"colour float", f32("player_color", 2.0f), [](const R& r) { return r.player_color_id == 0; }},
      {"case-sensitive name", f32("x", 5.0f), [](const R& r) { return r.x == 0.0f; }},
  };
  for (const auto& c : cases) {
    // Puts the case's name on a failure, which would otherwise show only that some check returned
    // false.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.check(convert(c.column)));
  }
  // The integer colour goes in as its decimal text.
  const Round colour({ints("tick", {O(100)}), ints("team_num", {O(2)}), ints("player_color", {O(-3)})});
  EXPECT_EQ(decode(*colour.stream({100})).metadata.at("strings"), json({"", "-3"}));
}

// A round long enough for several batches of rows and several pages per column, its pages
// ending at other rows in each column: texts in dictionary pages and, past the dictionary
// limit, in PLAIN pages, new texts appearing late in the round, nulls, spectators, and sample
// ticks out of order with one listed twice. The stream must hold what the round holds: the
// string table in order of first use, row by row and column by column, and the kept rows of
// each frame in file order.
TEST(BinaryStream, ALongRoundAcrossPagesAndBatches) {
  // 4000 rows, ten per tick; `r` below is the row's position in the file.
  constexpr int kTicks = 400, kPlayers = 10;
  std::vector<O> tick, name, team, x, health, alive, weapon, inventory;
  for (int t = 0; t < kTicks; ++t) {
    for (int p = 0; p < kPlayers; ++p) {
      const int r = t * kPlayers + p;
      tick.push_back(r % 331 == 7 ? O() : O(1000 + t));
      // One player changes name at tick 250, which brings a new text into the table well after the
      // first pages.
      name.push_back(p == 3 && t >= 250 ? s("renamed") : O("player " + std::to_string(p)));
      // Player 9 is a spectator and always dropped, players 0 to 4 are team 2 and 5 to 8 team 3.
      team.push_back(O(p == 9 ? 1 : p < 5 ? 2 : 3));
      // Quarter steps are exact in a float and differ for every row, so x identifies the row a
      // stream entry came from.
      x.push_back(O(static_cast<float>(r) * 0.25f));
      // Present values run from 1 to 100, so a 0 in the stream can come only from a null.
      health.push_back(r % 13 == 0 ? O() : O(100 - r % 100));
      alive.push_back(O(r % 7 != 0));
      weapon.push_back(O("weapon " + std::to_string((t / 5 + p) % 600)));  // too many for the dictionary
      // Every hundred ticks bring three new texts, twelve in all, with a null in each eleventh
      // row.
      inventory.push_back(r % 11 == 0 ? O() : O("[\"knife\",\"" + std::to_string((t / 100) * 3 + p % 3) + "\"]"));
    }
  }
  const auto int_column = [](const char* n, std::vector<O> v) { return ints(n, std::move(v)); };
  // The vectors are copied into the columns, because the expected result below is computed from
  // the originals.
  std::vector<TestColumn> columns = {
      texts("name", name), int_column("tick", tick), texts("active_weapon", weapon),
      {test_field("X", PhysicalType::Float), x, {}}, int_column("team_num", team), texts("inventory", inventory),
      int_column("health", health), {test_field("is_alive", PhysicalType::Boolean), alive, {}}};
  WriterSettings settings;
  // At most 700 rows a page means at least six pages for each column.
  settings.data_page_row_limit = 700;
  // X has 4000 distinct four-byte values, 16000 bytes, which passes this limit; the 400 distinct
  // ticks take 1600 and stay under it.
  settings.dictionary_page_size_limit = 2000;
  const Round round(columns, {}, settings);

  std::vector<int32_t> samples;
  // Descending ticks give the file's rows falling frame numbers, so the stream has to reorder them
  // and cannot copy the columns whole.
  for (int t = kTicks - 1; t >= 0; t -= 3) samples.push_back(1000 + t);
  samples.push_back(1000 + 9);  // 1009 was listed already: its rows go to this last frame
  auto out = round.stream(samples, R"({"fps":32})");
  ASSERT_TRUE(out.has_value()) << out.error();
  const Decoded d = decode(*out);

  // The expected string table and rows, straight from the columns.
  std::vector<std::string> strings = {""};
  // Numbers texts by first use with a plain linear search, a separate and simple model of the
  // string table. A null maps to 0, the slot of the empty text.
  const auto id = [&](const O& v) -> uint32_t {
    if (!v) return 0;
    const std::string& text = std::get<std::string>(*v);
    const auto at = std::find(strings.begin(), strings.end(), text);
    if (at != strings.end()) return static_cast<uint32_t>(at - strings.begin());
    strings.push_back(text);
    return static_cast<uint32_t>(strings.size() - 1);
  };
  std::map<int32_t, size_t> frame_of;
  // Plain assignment lets a later frame replace an earlier one for the same tick, the rule the
  // stream follows for duplicates.
  for (size_t f = 0; f < samples.size(); ++f) frame_of[samples[f]] = f;
  std::vector<std::vector<ReplayPlayerRow>> frames(samples.size());
  for (size_t r = 0; r < tick.size(); ++r) {
    ReplayPlayerRow row;
    // The three ids are taken before any row is dropped, and in this order; moving them below the
    // tests or swapping them would change the expected numbering.
    row.name_id = id(name[r]);
    row.active_weapon_id = id(weapon[r]);
    row.inventory_id = id(inventory[r]);
    const int32_t team_num = std::get<int32_t>(*team[r]);
    if (!tick[r] || (team_num != 2 && team_num != 3)) continue;
    const auto frame = frame_of.find(std::get<int32_t>(*tick[r]));
    if (frame == frame_of.end()) continue;
    row.team_num = static_cast<int8_t>(team_num);
    row.x = std::get<float>(*x[r]);
    // The cast cannot lose anything, since the present values stay within 1 to 100.
    row.health = health[r] ? static_cast<uint16_t>(std::get<int32_t>(*health[r])) : 0;
    row.flags = std::get<bool>(*alive[r]) ? 0x1 : 0;
    frames[frame->second].push_back(row);
  }
  EXPECT_EQ(d.metadata.at("strings"), json(strings));
  EXPECT_EQ(d.ticks, samples);
  size_t at = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    // Stops at the first wrong offset, because all rows after it would be compared with the wrong
    // frame.
    ASSERT_EQ(d.offsets[f], at) << "frame " << f;
    for (const ReplayPlayerRow& want : frames[f]) {
      ASSERT_LT(at, d.rows.size());
      const ReplayPlayerRow& got = d.rows[at++];
      // Compares whole rows, so fields whose columns are absent, such as steamid or armor, must
      // have stayed zero.
      EXPECT_TRUE(got == want) << "frame " << f << ", row " << at - 1 << ": name " << got.name_id << " x " << got.x
                               << " health " << got.health;
    }
  }
  EXPECT_EQ(at, d.rows.size());
  // Shows that the repeated tick really has rows, without which the check of its empty earlier
  // frame would prove nothing.
  EXPECT_FALSE(frames.back().empty());
  // Ticks fall by 3 from 1399, so 1009 first stands at index (399 - 9) / 3 = 130.
  EXPECT_EQ(d.ticks[(kTicks - 1 - 9) / 3], 1009);
  EXPECT_EQ(d.offsets[(kTicks - 1 - 9) / 3], d.offsets[(kTicks - 1 - 9) / 3 + 1]) << "the earlier frame of 1009";
}

// Columns the stream has no use for are not read: they change nothing in the stream, not
// even when their pages are broken (the row reader, which reads every column, refuses them).
TEST(BinaryStream, ColumnsTheStreamSkipsAreNotRead) {
  const std::vector<O> ticks = {O(100), O(100), O(101)}, teams = {O(2), O(3), O(3)};
  const Round plain({ints("tick", ticks), ints("team_num", teams), texts("name", {s("a"), s("b"), s("c")})});
  // The unused columns sit before and between the used ones, so picking columns by position would
  // fail. "Name" differs from "name" only in case.
  const Round extra({ints("round_number", {O(4), O(4), O(4)}), ints("tick", ticks),
                     {test_field("velocity", PhysicalType::Double), {O(1.0), O(2.0), O(3.0)}, {}},
                     ints("team_num", teams), texts("name", {s("a"), s("b"), s("c")}), texts("Name", {s("x"), s("y"), s("z")})});
  const auto without = plain.stream({100, 101});
  const auto with = extra.stream({100, 101});
  ASSERT_TRUE(without.has_value() && with.has_value());
  // Equality covers the metadata too, so the texts of "Name" must not have entered the string
  // table.
  EXPECT_EQ(*with, *without);

  // The same round with the page of "velocity" cut short by a forged value count.
  Result<std::vector<uint8_t>> file = parquet::testing::write_file(
      {ints("tick", ticks), {test_field("velocity", PhysicalType::Double), {O(1.0), O(2.0), O(3.0)}, {}},
       ints("team_num", teams), texts("name", {s("a"), s("b"), s("c")})},
      {3}, {});
  ASSERT_TRUE(file.has_value());
  // Column 1 is "velocity"; its page holds three values while the footer now claims two.
  std::vector<uint8_t> broken = parquet::testing::with_footer(
      *file, [](FileMetaData& m) { m.row_groups[0].columns[1].meta_data->num_values = 2; });
  ScratchDir dir;
  dir.write("broken.parquet", broken);
  const int32_t samples[] = {100, 101};
  const auto stream = build_replay_binary_stream(dir.file("broken.parquet"), 0, samples, "{}");
  ASSERT_TRUE(stream.has_value()) << stream.error();
  // The stream of the intact round serves as the reference: the damaged column leaves no trace.
  EXPECT_EQ(*stream, *without);
  // Proves that the damage is real: a reader that does touch the column fails and names it.
  const ReplayResult<ReplayRound> rows = read_replay_round(dir.file("broken.parquet"), 0);
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().message, "read replay row group failed: column velocity: pages hold more values than the chunk's metadata");
}

TEST(BinaryStream, TeamNumbersOutsideTwoAndThreeAreDropped) {
  // The values lie on both sides of the accepted pair, with -1 as a signed 8-bit number.
  const Round round({ints("tick", {O(100), O(100), O(100), O(100)}),
                     {test_field("team_num", PhysicalType::Int32, Annotation::Int8), {O(3), O(-1), O(4), O(2)}, {}}});
  const Decoded d = decode(*round.stream({100}));
  ASSERT_EQ(d.rows.size(), 2u);
  // The kept rows stay in file order, 3 before 2, and are not sorted by team.
  EXPECT_EQ(d.rows[0].team_num, 3);
  EXPECT_EQ(d.rows[1].team_num, 2);
}

}  // namespace
}  // namespace kestrix::replay
