// Independent readers and writers: files of our writer read through DuckDB (rows, column
// types, row-group sizes, encodings), and files of an independent npm writer (data pages v2,
// its encodings and codecs) and of DuckDB's writer (pages v1, ZSTD and Snappy) read through
// our reader value for value. The npm packages live
// in interop/ (npm ci there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/testing/interop_runner.h"
#include "kestrix/replay/parquet/testing/test_columns.h"
#include "tessel/stream/reader/byte_source.h"

namespace kestrix::replay::parquet {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::half_bytes;
using testing::test_field;
using testing::TestColumn;
using O = std::optional<testing::Value>;

// Runs a script of the interop folder and returns its standard output.
std::string run_node(const std::string& script, const std::vector<std::string>& args) {
  // ASSERT macros work only in functions returning void, so a failed script is recorded with
  // EXPECT. The "{}" returned then still parses as JSON, and the test goes on to fail when it
  // looks for its entries.
  Result<std::string> out = testing::run_interop_script(script, args);
  EXPECT_TRUE(out.has_value()) << out.error().message;
  return out.has_value() ? *out : std::string("{}");
}

// The test program's scratch folder, removed when the program ends.
const fs::path& scratch_root() {
  // The static object is built on first use and its destructor runs at normal program exit. The
  // process id in the path keeps test programs that run at the same time out of each other's
  // folders.
  struct Root {
    fs::path path = fs::temp_directory_path() / ("kestrix_parquet_interop_" + std::to_string(::getpid()));
    ~Root() {
      // The error_code form reports a failed removal without throwing, which matters because an
      // exception leaving a destructor ends the program.
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Root root;
  return root.path;
}

// Each test passes its own name, so equal file names in two tests cannot collide. Missing parent
// folders are created too, and an existing folder is no error.
fs::path scratch_dir(const std::string& name) {
  const fs::path dir = scratch_root() / name;
  fs::create_directories(dir);
  return dir;
}

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // Binary mode prevents newline translation, which would shift the offsets stored in the footer.
  // The stream closes on return, so a script started afterwards finds the file closed.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The column goes to our writer, while duck_type and duck hold what DuckDB should report for it,
// with one entry per row. Integers are expected as decimal text and floating-point values as JSON
// numbers.
struct DuckColumn {
  TestColumn column;  // `expected` unused: DuckDB's view is in `duck`
  std::string duck_type;
  std::vector<json> duck;
};

// 12 rows: the kinds replay files hold first, then the other annotations.
std::vector<DuckColumn> duck_columns() {
  // Two kinds of null are needed: an empty optional for the values we write and a JSON null for
  // the values DuckDB reports.
  const O null = std::nullopt;
  const json N = nullptr;
  std::vector<DuckColumn> c;
  auto add = [&](Field f, std::vector<O> v, std::string type, std::vector<json> duck) {
    c.push_back({{std::move(f), std::move(v), {}}, std::move(type), std::move(duck)});
  };
  // The only required column. With groups of 5, 0 and 7 rows it is constant within each group:
  // five times -1, then seven times 4.
  add(test_field("round_number", PhysicalType::Int32, Annotation::None, Repetition::Required),
      {O(-1), O(-1), O(-1), O(-1), O(-1), O(4), O(4), O(4), O(4), O(4), O(4), O(4)}, "INTEGER",
      {"-1", "-1", "-1", "-1", "-1", "4", "4", "4", "4", "4", "4", "4"});
  // Unsigned values are stored in the signed physical type, so a stored -1 must come back as
  // 4294967295.
  add(test_field("u32", PhysicalType::Int32, Annotation::UInt32),
      {O(-1), O(0), null, O(5), O(5), O(5), O(5), O(5), O(5), O(5), O(5), O(7)}, "UINTEGER",
      {"4294967295", "0", N, "5", "5", "5", "5", "5", "5", "5", "5", "7"});
  add(test_field("is_alive", PhysicalType::Boolean),
      {O(true), O(false), null, O(true), O(true), O(true), O(true), O(true), O(false), O(false), O(false), null},
      "BOOLEAN", {true, false, N, true, true, true, true, true, false, false, false, N});
  // The same reinterpretation in 64 bits: -1 is read as 18446744073709551615. Text keeps such
  // numbers exact, since a JavaScript number holds integers exactly only up to 2^53.
  add(test_field("steamid", PhysicalType::Int64, Annotation::UInt64),
      {O(int64_t{-1}), O(static_cast<int64_t>(0x8000000000000001ull)), null, O(int64_t{76561198000000001}),
       O(int64_t{0}), O(int64_t{1}), O(int64_t{1}), O(int64_t{1}), O(int64_t{1}), O(int64_t{1}), O(int64_t{1}),
       O(int64_t{1})},
      "UBIGINT",
      {"18446744073709551615", "9223372036854775809", N, "76561198000000001", "0", "1", "1", "1", "1", "1", "1",
       "1"});
  // Widening 0.1f to double does not give 0.1, so the expectation does the same cast. JSON has no
  // infinity, hence the text.
  add(test_field("X", PhysicalType::Float),
      {O(1.5f), O(0.1f), O(std::numeric_limits<float>::infinity()), null, O(-2.0f), O(1.5f), O(1.5f), O(1.5f),
       O(1.5f), O(1.5f), O(1.5f), O(1.5f)},
      "FLOAT",
      {1.5, static_cast<double>(0.1f), "Infinity", N, -2.0, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5});
  add(test_field("tick", PhysicalType::Int32),
      {O(100), O(100), O(101), O(101), null, O(200), O(200), O(201), O(201), O(202), O(202), O(-5)}, "INTEGER",
      {"100", "100", "101", "101", N, "200", "200", "201", "201", "202", "202", "-5"});
  // Covers quotes, a backslash, a newline and a two-byte UTF-8 character. Row 2 is null and row 9
  // is an empty string, and the two must stay distinct.
  add(test_field("inventory", PhysicalType::ByteArray, Annotation::String),
      {O(std::string("[\"weapon_ak47\",\"a\\\"b\\n\"]")), O(std::string("[]")), null, O(std::string("\xC3\xA9")),
       O(std::string("[]")), O(std::string("[]")), O(std::string("[]")), O(std::string("[]")), O(std::string("x")),
       O(std::string("")), O(std::string("[]")), O(std::string("[]"))},
      "VARCHAR",
      {"[\"weapon_ak47\",\"a\\\"b\\n\"]", "[]", N, "\xC3\xA9", "[]", "[]", "[]", "[]", "x", "", "[]", "[]"});
  // -1e300 lies far outside the range of float, so a detour through single precision would show.
  add(test_field("f64", PhysicalType::Double),
      {O(0.1), null, O(-1e300), O(0.0), O(0.0), O(0.0), O(0.0), O(0.0), O(0.0), O(0.0), O(0.0), O(2.5)}, "DOUBLE",
      {0.1, N, -1e300, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 2.5});
  // Both limits of the 8-bit type, stored in a 32-bit physical value.
  add(test_field("i8", PhysicalType::Int32, Annotation::Int8),
      {O(-128), O(127), null, O(0), O(0), O(0), O(0), O(0), O(0), O(0), O(0), O(1)}, "TINYINT",
      {"-128", "127", N, "0", "0", "0", "0", "0", "0", "0", "0", "1"});
  add(test_field("u16", PhysicalType::Int32, Annotation::UInt16),
      {O(65535), null, O(0), O(1), O(1), O(1), O(1), O(1), O(1), O(1), O(1), O(1)}, "USMALLINT",
      {"65535", N, "0", "1", "1", "1", "1", "1", "1", "1", "1", "1"});
  // Dates count days from 1970-01-01, so 19000 is 2022-01-08 and -1 is the day before the epoch.
  add(test_field("day", PhysicalType::Int32, Annotation::Date),
      {O(19000), O(0), null, O(0), O(0), O(0), O(0), O(0), O(0), O(0), O(0), O(-1)}, "DATE",
      {"2022-01-08", "1970-01-01", N, "1970-01-01", "1970-01-01", "1970-01-01", "1970-01-01", "1970-01-01",
       "1970-01-01", "1970-01-01", "1970-01-01", "1969-12-31"});
  // Milliseconds since the epoch in UTC. Only the first and last rows have a value, so both filled
  // groups consist mostly of nulls.
  add(test_field("stamp", PhysicalType::Int64, Annotation::TimestampMillis),
      {O(int64_t{1700000000000}), null, null, null, null, null, null, null, null, null, null, O(int64_t{0})},
      "TIMESTAMP WITH TIME ZONE", {"2023-11-14 22:13:20+00", N, N, N, N, N, N, N, N, N, N, "1970-01-01 00:00:00+00"});
  // The last two numbers in braces are precision 10 and scale 2. The stored integer is unscaled:
  // 12345 reads as 123.45 and -5 as -0.05.
  add(test_field("price", PhysicalType::Int64, Annotation::Decimal, Repetition::Optional, {0, 10, 2}),
      {O(int64_t{12345}), O(int64_t{-5}), null, null, null, null, null, null, null, null, null, O(int64_t{0})},
      "DECIMAL(10,2)", {"123.45", "-0.05", N, N, N, N, N, N, N, N, N, "0.00"});
  // The 2 in braces is the fixed byte length. 0x3E00 is 1.5, 0xC000 is -2.0, and 0x7BFF is 65504,
  // the largest finite half. DuckDB is expected to report the column as FLOAT.
  add(test_field("half", PhysicalType::FixedLenByteArray, Annotation::Float16, Repetition::Optional, {2, 0, 0}),
      {O(half_bytes(0x3E00)), O(half_bytes(0xC000)), null, null, null, null, null, null, null, null, null,
       O(half_bytes(0x7BFF))},
      "FLOAT", {1.5, -2.0, N, N, N, N, N, N, N, N, N, 65504.0});
  // Blobs are expected as arrays of byte values, so an empty blob is [] and differs from null.
  // Rows 3 to 11 are null, which leaves the last row group with a chunk that has no values at all.
  add(test_field("blob", PhysicalType::ByteArray),
      {O(std::string("\x01\xFF", 2)), null, O(std::string()), null, null, null, null, null, null, null, null, null},
      "BLOB", {json::array({1, 255}), N, json::array(), N, N, N, N, N, N, N, N, N});
  return c;
}

TEST(Interop, DuckDbReadsOurFilesAsWritten) {
  REQUIRE_PARQUET_INTEROP();
  const std::vector<DuckColumn> cols = duck_columns();
  std::vector<TestColumn> plain;
  for (const DuckColumn& c : cols) plain.push_back(c.column);
  // The sizes add up to the 12 rows of duck_columns. The empty middle group checks that a group
  // without rows is kept in the file.
  const std::vector<size_t> groups = {5, 0, 7};
  // The page row limit of 20000 is far above the 12 rows. The limits of 3 and 2 are below the
  // sizes of both filled groups, so these cases also cover chunks split into pages.
  struct Case {
    const char* name;
    Codec codec;
    int level;
    bool dictionary;
    size_t page_rows;
  };
  const Case cases[] = {
      {"zstd_level1_dictionary", Codec::Zstd, 1, true, 20000},
      {"gzip_plain_small_pages", Codec::Gzip, 0, false, 3},
      {"snappy_dictionary_small_pages", Codec::Snappy, 0, true, 2},
      {"uncompressed_plain", Codec::Uncompressed, 0, false, 20000},
  };
  const fs::path dir = scratch_dir("ours");
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    WriterSettings settings;
    settings.codec = c.codec;
    settings.compression_level = c.level;
    settings.dictionary_enabled = c.dictionary;
    settings.data_page_row_limit = c.page_rows;
    Result<std::vector<uint8_t>> file = testing::write_file(plain, groups, settings);
    ASSERT_TRUE(file.has_value()) << file.error().message;
    // The script's result is looked up by these same strings later, so they must be passed on
    // unchanged.
    paths.push_back((dir / (std::string(c.name) + ".parquet")).string());
    write_bytes(paths.back(), *file);
  }
  // A chunk whose dictionary outgrows its limit falls back to PLAIN; its neighbour keeps one.
  TestColumn distinct{test_field("name", PhysicalType::ByteArray, Annotation::String), {}, {}};
  TestColumn repeated{test_field("weapon", PhysicalType::ByteArray, Annotation::String), {}, {}};
  // Every name is different, while weapon has only two values, with weapon_ak47 on each row
  // divisible by 3.
  for (int i = 0; i < 3000; ++i) {
    distinct.values.emplace_back("player-" + std::to_string(i));
    repeated.values.emplace_back(std::string(i % 3 == 0 ? "weapon_ak47" : "weapon_m4a1"));
  }
  WriterSettings small_dictionary;
  small_dictionary.codec = Codec::Zstd;
  // The first group's 1000 names come to 9890 characters, already well past 4096 bytes. The two
  // weapon texts need 2 * (4 + 11) = 30 bytes with their length prefixes, so that dictionary
  // stays.
  small_dictionary.dictionary_page_size_limit = 4096;
  Result<std::vector<uint8_t>> fallback = testing::write_file({distinct, repeated}, {1000, 2000}, small_dictionary);
  ASSERT_TRUE(fallback.has_value()) << fallback.error().message;
  const std::string fallback_path = (dir / "fallback.parquet").string();
  write_bytes(fallback_path, *fallback);

  std::vector<std::string> all = paths;
  all.push_back(fallback_path);
  // One script run describes all five files, and the result is an object keyed by path.
  const json out = json::parse(run_node("describe_with_duckdb.mjs", all));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const json& d = out.at(path);
    EXPECT_EQ(d.at("row_groups"), json({5, 0, 7}));
    // The size is asserted before indexing, because operator[] on a const JSON array does not
    // check its bounds.
    ASSERT_EQ(d.at("columns").size(), cols.size());
    for (size_t c = 0; c < cols.size(); ++c) {
      EXPECT_EQ(d.at("columns")[c].at("name"), cols[c].column.field.name);
      EXPECT_EQ(d.at("columns")[c].at("type"), cols[c].duck_type) << cols[c].column.field.name;
    }
    ASSERT_EQ(d.at("rows").size(), 12u);
    for (size_t r = 0; r < 12; ++r) {
      for (size_t c = 0; c < cols.size(); ++c) {
        EXPECT_EQ(d.at("rows")[r][c], cols[c].duck[r]) << cols[c].column.field.name << " row " << r;
      }
    }
  }
  const json& f = out.at(fallback_path);
  EXPECT_EQ(f.at("row_groups"), json({1000, 2000}));
  ASSERT_EQ(f.at("rows").size(), 3000u);
  // Samples rows 0, 997, 1994 and 2991. The first two lie in the first group and the others in the
  // second, and both weapon texts occur among them.
  for (size_t r = 0; r < 3000; r += 997) {
    EXPECT_EQ(f.at("rows")[r][0], "player-" + std::to_string(r));
    EXPECT_EQ(f.at("rows")[r][1], r % 3 == 0 ? "weapon_ak47" : "weapon_m4a1");
  }
  // The first check fails if name is still reported with dictionary encoding. The second shows
  // that falling back in one column leaves the other column's dictionary in use.
  EXPECT_EQ(f.at("encodings").at("name").get<std::string>().find("RLE_DICTIONARY"), std::string::npos);
  EXPECT_NE(f.at("encodings").at("weapon").get<std::string>().find("RLE_DICTIONARY"), std::string::npos);
}

// Our reading of one value in the form the npm writer's expectations use.
json as_json(const FieldValue& v) {
  // Null is tested before the kind, since a null field has no value for the accessors below to
  // return.
  if (v.is_null()) return nullptr;
  if (v.kind == FieldKind::Bool) return v.as_bool();
  // Integers become decimal text, matching the expectations and keeping 64-bit values exact.
  if (is_unsigned_integer(v.kind)) return std::to_string(v.as_u64());
  if (is_signed_integer(v.kind) || is_temporal(v.kind)) return std::to_string(v.as_i64());
  if (is_float(v.kind)) {
    const double d = float_value(v);
    // NaN compares unequal even to itself, so it is turned into text that can be compared.
    if (std::isnan(d)) return "NaN";
    return d;
  }
  if (v.kind == FieldKind::Str) return std::string(v.data);
  if (v.kind == FieldKind::Bytes) {
    json bytes = json::array();
    // Plain char may be signed, in which case the byte 0xFF would become -1 instead of 255 without
    // this cast.
    for (char c : v.data) bytes.push_back(static_cast<unsigned char>(c));
    return bytes;
  }
  return debug_string(v);
}

TEST(Interop, OurReaderReadsIndependentWriterFiles) {
  REQUIRE_PARQUET_INTEROP();
  const fs::path dir = scratch_dir("npm");
  // The script has to finish before the next lines, because it writes both the parquet files and
  // the expected.json that describes them.
  run_node("write_with_hyparquet.mjs", {dir.string()});
  std::ifstream in(dir / "expected.json");
  const json expected = json::parse(in);
  // With no expectations the loop below would run zero times and the test would pass without
  // reading a file.
  ASSERT_FALSE(expected.empty());
  for (const auto& [name, want] : expected.items()) {
    SCOPED_TRACE(name);
    // The reader is opened on this source by reference, so the source is declared first and
    // outlives it within the loop body.
    tessel::Result<std::unique_ptr<tessel::stream::FileSource>> source =
        tessel::stream::FileSource::open((dir / name).string());
    ASSERT_TRUE(source.has_value());
    Result<std::unique_ptr<FileReader>> reader = FileReader::open(**source);
    ASSERT_TRUE(reader.has_value()) << reader.error().message;
    json sizes = json::array();
    json rows = json::array();
    for (size_t g = 0; g < (*reader)->num_row_groups(); ++g) {
      Result<RowGroupReader> group = (*reader)->row_group(g);
      ASSERT_TRUE(group.has_value()) << group.error().message;
      sizes.push_back(group->num_rows());
      Result<RowIterator> it = group->rows();
      ASSERT_TRUE(it.has_value()) << it.error().message;
      while (true) {
        Result<bool> more = it->next();
        ASSERT_TRUE(more.has_value()) << more.error().message;
        if (!*more) break;
        json row = json::array();
        for (const RowField& f : it->row()) {
          // Before the push, the row's size is the index of the current field, so the name check
          // has to come before the value is added.
          EXPECT_EQ(std::string(f.name), want.at("columns")[row.size()].get<std::string>());
          row.push_back(as_json(f.value));
        }
        // Rows of all groups go into one list, so a row number in a failure counts from the start
        // of the file.
        rows.push_back(row);
      }
    }
    EXPECT_EQ(sizes, want.at("row_groups"));
    ASSERT_EQ(rows.size(), want.at("rows").size());
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r], want.at("rows")[r]) << "row " << r;
  }
}

// Every row of every row group of a file, as as_json gives them; the first failure instead.
Result<json> read_all(const fs::path& path) {
  // Failures are returned to the caller here rather than asserted, so a test can also check the
  // text of an expected refusal.
  tessel::Result<std::unique_ptr<tessel::stream::FileSource>> source = tessel::stream::FileSource::open(path.string());
  // The source's error is converted by hand from its display text. The later steps use the macro,
  // which returns early on failure.
  if (!source) return error(source.error().display());
  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<FileReader> reader, FileReader::open(**source));
  json rows = json::array();
  for (size_t g = 0; g < reader->num_row_groups(); ++g) {
    VANTORA_ASSIGN_OR_RETURN(RowGroupReader group, reader->row_group(g));
    VANTORA_ASSIGN_OR_RETURN(RowIterator it, group.rows());
    while (true) {
      VANTORA_ASSIGN_OR_RETURN(bool more, it.next());
      if (!more) break;
      json row = json::array();
      for (const RowField& f : it.row()) row.push_back(as_json(f.value));
      rows.push_back(row);
    }
  }
  return rows;
}

TEST(Interop, OurReaderReadsDuckDbFilesAsDuckDbDoes) {
  REQUIRE_PARQUET_INTEROP();
  const fs::path dir = scratch_dir("duckdb");
  run_node("write_with_duckdb.mjs", {dir.string()});
  const std::string zstd = (dir / "zstd.parquet").string();
  const std::string snappy = (dir / "snappy.parquet").string();
  // DuckDB reads its own files back to supply the expected rows, so as_json and this script must
  // put values in the same form.
  const json duck = json::parse(run_node("describe_with_duckdb.mjs", {zstd, snappy}));
  for (const std::string& path : {zstd, snappy}) {
    SCOPED_TRACE(path);
    // 2048 + 2048 + 904 gives 5000 rows, with a shorter last group.
    EXPECT_EQ(duck.at(path).at("row_groups"), json({2048, 2048, 904}));
    Result<json> ours = read_all(path);
    ASSERT_TRUE(ours.has_value()) << ours.error().message;
    const json& theirs = duck.at(path).at("rows");
    ASSERT_EQ(ours->size(), theirs.size());
    // ASSERT stops at the first differing row, which keeps one decoding mistake from printing
    // thousands of failures.
    for (size_t r = 0; r < theirs.size(); ++r) ASSERT_EQ((*ours)[r], theirs[r]) << "row " << r;
  }
  // Its v2 pages use encodings we do not read: a clear refusal.
  Result<json> delta = read_all(dir / "delta_v2.parquet");
  // The refusal is asserted first, because the error may be read only from a Result that holds no
  // value.
  ASSERT_FALSE(delta.has_value());
  EXPECT_EQ(delta.error().message, "column i32: encoding DELTA_BINARY_PACKED is not supported");
}

}  // namespace
}  // namespace kestrix::replay::parquet
