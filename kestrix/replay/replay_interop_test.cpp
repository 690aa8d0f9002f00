// A replay file written by the replay writer, read by an independent reader (DuckDB through
// interop/): the eight writable kinds with nulls, rounds given out of order, extreme
// unsigned values, string lists as JSON, and a text column whose dictionary outgrows its
// limit; rows, column types and row-group sizes must be what was written.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kestrix/replay/parquet/testing/interop_runner.h"
#include "kestrix/replay/replay_parquet_writer.h"
#include "kestrix/replay/testing/scratch_dir.h"
#include "kestrix/replay/testing/vector_column.h"

namespace kestrix::replay {
namespace {

using nlohmann::json;
using testing::VectorColumn;

// Dealt to three rounds in turn, these give 1000 rows per round and so per row group.
constexpr size_t kRows = 3000;

// Calls f with each row index and keeps what it returns as an optional, so f may return a plain
// value or nullopt. T has to be named at the call, since it cannot be deduced from f.
template <typename T, typename F>
std::vector<std::optional<T>> rows_of(F f) {
  std::vector<std::optional<T>> v;
  for (size_t i = 0; i < kRows; ++i) v.push_back(f(i));
  return v;
}

// A long distinct text per row: the thousand of a round outgrow the 1 MiB dictionary.
std::string long_name(size_t i) { return "player-" + std::to_string(i) + std::string(1100, 'x'); }

// Fills each column by a rule on the row index i, writes the file and reads it back, then works
// out the expected cells from the same rules. The null rules use different divisors, so each
// column has its own null pattern; row 0 is divisible by all of them and is null in each column
// that has nulls.
TEST(ReplayInterop, DuckDbReadsTheReplayFileAsWritten) {
  REQUIRE_PARQUET_INTEROP();
  const auto none = std::nullopt;
  const VectorColumn tick = VectorColumn::i32(rows_of<int32_t>([](size_t i) { return static_cast<int32_t>(i); }));
  const VectorColumn steamid = VectorColumn::u64(rows_of<uint64_t>([&](size_t i) -> std::optional<uint64_t> {
    if (i % 11 == 0) return none;
    // Even rows lie above the signed 64-bit range, such as 18446744073709551613 for row 2, so a
    // column read as signed would show up.
    return i % 2 == 0 ? UINT64_MAX - i : 76561198000000000ull + i;
  }));
  const VectorColumn health = VectorColumn::u32(rows_of<uint32_t>([&](size_t i) -> std::optional<uint32_t> {
    if (i % 13 == 0) return none;
    return i % 5 == 0 ? 4294967295u : static_cast<uint32_t>(i % 101);
  }));
  const VectorColumn alive = VectorColumn::boolean(rows_of<bool>([&](size_t i) -> std::optional<bool> {
    if (i % 7 == 0) return none;
    return i % 3 != 0;
  }));
  const VectorColumn x = VectorColumn::f32(rows_of<float>([&](size_t i) -> std::optional<float> {
    if (i % 17 == 0) return none;
    // Quarters from -300 to 449.75 are exact in a float, so the later comparison needs no
    // tolerance.
    return static_cast<float>(i) * 0.25f - 300.0f;
  }));
  const VectorColumn team = VectorColumn::i32(rows_of<int32_t>([&](size_t i) -> std::optional<int32_t> {
    if (i % 19 == 0) return none;
    return i % 2 == 0 ? 2 : -3;
  }));
  const VectorColumn name = VectorColumn::strings(rows_of<std::string>([&](size_t i) -> std::optional<std::string> {
    if (i % 23 == 0) return none;
    // A round keeps about 956 non-null names of about 1,110 bytes, roughly 1.06 million bytes
    // against a limit of 1,048,576. Shorter padding or fewer rows would leave the dictionary
    // within it.
    return long_name(i);
  }));
  std::vector<uint32_t> weapon_ids;
  // Id 0xFFFFFFFF marks a null in a shared-text column; the other ids index the three texts.
  for (size_t i = 0; i < kRows; ++i) weapon_ids.push_back(i % 29 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(i % 3));
  const VectorColumn weapon = VectorColumn::shared({"weapon_ak47", "weapon_m4a1", "weapon_awp"}, weapon_ids);
  std::vector<std::vector<std::string>> lists;
  for (size_t i = 0; i < kRows; ++i) {
    // An empty list must come back as the text [], not as null. The other lists hold a quote, a
    // backslash, a tab and a newline, which JSON has to escape.
    if (i % 4 == 0) lists.push_back({});
    else lists.push_back({"weapon_knife", "q\"uote\\" + std::to_string(i), "tab\tline\n"});
  }
  const VectorColumn inventory = VectorColumn::string_lists(lists);
  const std::vector<ReplayOutputColumn> columns = {
      {"tick", &tick}, {"steamid", &steamid}, {"health", &health}, {"is_alive", &alive}, {"X", &x},
      {"team_num", &team}, {"name", &name}, {"active_weapon", &weapon}, {"inventory", &inventory}};
  // Every tick, assigned to rounds 7, -1 and 2 in turn; the file holds rounds -1, 2, 7.
  std::vector<int32_t> ticks, rounds;
  const int32_t round_of[] = {7, -1, 2};
  for (size_t i = 0; i < kRows; ++i) {
    ticks.push_back(static_cast<int32_t>(i));
    rounds.push_back(round_of[i % 3]);
  }
  testing::ScratchDir dir;
  const std::string path = dir.file("replay.parquet");
  ReplayResult<ReplayWriteResult> written = write_replay_parquet(path, &tick, columns, ticks, rounds);
  ASSERT_TRUE(written.has_value()) << written.error().message;

  parquet::Result<std::string> out = parquet::testing::run_interop_script("describe_with_duckdb.mjs", {path});
  ASSERT_TRUE(out.has_value()) << out.error().message;
  const json d = json::parse(*out).at(path);
  EXPECT_EQ(d.at("row_groups"), json({1000, 1000, 1000}));
  const std::vector<std::pair<std::string, std::string>> types = {
      {"round_number", "INTEGER"}, {"tick", "INTEGER"},  {"steamid", "UBIGINT"},       {"health", "UINTEGER"},
      {"is_alive", "BOOLEAN"},     {"X", "FLOAT"},       {"team_num", "INTEGER"},      {"name", "VARCHAR"},
      {"active_weapon", "VARCHAR"}, {"inventory", "VARCHAR"}};
  ASSERT_EQ(d.at("columns").size(), types.size());
  for (size_t c = 0; c < types.size(); ++c) {
    EXPECT_EQ(d.at("columns")[c].at("name"), types[c].first);
    EXPECT_EQ(d.at("columns")[c].at("type"), types[c].second);
  }
  // Past its size limit the name column must list no dictionary encoding, while the three repeated
  // weapon texts keep theirs.
  EXPECT_EQ(d.at("encodings").at("name").get<std::string>().find("RLE_DICTIONARY"), std::string::npos);
  EXPECT_NE(d.at("encodings").at("active_weapon").get<std::string>().find("RLE_DICTIONARY"), std::string::npos);

  // Expected rows in file order: round -1 (rows 1, 4, ...), then 2 (rows 2, 5, ...), then 7.
  const json N = nullptr;
  const json& rows = d.at("rows");
  ASSERT_EQ(rows.size(), kRows);
  size_t at = 0;
  for (size_t first : {1u, 2u, 0u}) {
    // The counter at runs on through all three rounds while i restarts: row 1 is file row 0, row 2
    // is file row 1000 and row 0 is file row 2000.
    for (size_t i = first; i < kRows; i += 3, ++at) {
      SCOPED_TRACE("parse row " + std::to_string(i));
      const json& r = rows[at];
      // Integers are compared as text, which keeps 64-bit values above 2^53 exact.
      EXPECT_EQ(r[0], std::to_string(round_of[i % 3]));
      EXPECT_EQ(r[1], std::to_string(i));
      EXPECT_EQ(r[2], i % 11 == 0 ? N : json(std::to_string(i % 2 == 0 ? UINT64_MAX - i : 76561198000000000ull + i)));
      EXPECT_EQ(r[3], i % 13 == 0 ? N : json(std::to_string(i % 5 == 0 ? 4294967295u : i % 101)));
      EXPECT_EQ(r[4], i % 7 == 0 ? N : json(i % 3 != 0));
      EXPECT_EQ(r[5], i % 17 == 0 ? N : json(static_cast<double>(static_cast<float>(i) * 0.25f - 300.0f)));
      EXPECT_EQ(r[6], i % 19 == 0 ? N : json(i % 2 == 0 ? "2" : "-3"));
      EXPECT_EQ(r[7], i % 23 == 0 ? N : json(long_name(i)));
      const char* weapons[] = {"weapon_ak47", "weapon_m4a1", "weapon_awp"};
      EXPECT_EQ(r[8], i % 29 == 0 ? N : json(weapons[i % 3]));
      EXPECT_EQ(r[9], i % 4 == 0 ? json("[]")
                                 : json("[\"weapon_knife\",\"q\\\"uote\\\\" + std::to_string(i) + "\",\"tab\\tline\\n\"]"));
      // Stops at the first bad row instead of repeating the failure for thousands. HasFailure also
      // counts earlier failed EXPECTs of this test, so after one of those the loop ends with its
      // first row.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kestrix::replay
