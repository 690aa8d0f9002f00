/*
 * Tests the counting sink and Candidate against a small source file in a directory of its own. The
 * Candidate tests write bytes that match or differ from the source, then count directory entries
 * to see whether a temporary file exists: one entry is the source alone, two means output was
 * created. Where output exists, it is closed first and then read back and compared with the
 * expected bytes.
 */
#include "dezi_zizozude_verizure/terminal_phase/candidate_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dezi::terminal_phase {
namespace {

namespace fs = std::filesystem;
using tessel::stream::SeekOrigin;
using Bytes = std::vector<uint8_t>;

TEST(CountingSink, CountsAndSeeks) {
  CountingSink sink;
  ASSERT_TRUE(sink.write_all(Bytes(100, 1)).has_value());
  EXPECT_EQ(sink.position(), 100u);
  struct Case {
    std::string name;
    SeekOrigin origin;
    int64_t offset;
    std::optional<uint64_t> position;  // none: "invalid audit seek"
  };
  // The cases share one sink, so their order matters: the position runs 100, 8, 5, 90, 120. Both
  // refused seeks leave it at 120, which makes -121 just one too far back. The first INT64_MAX
  // still fits in 64 bits, and the second, added on top, exceeds them.
  const std::vector<Case> cases = {
      {"start", SeekOrigin::Start, 8, 8},
      {"current back", SeekOrigin::Current, -3, 5},
      {"end uses the high water", SeekOrigin::End, -10, 90},
      {"past the end", SeekOrigin::End, 20, 120},
      {"5 before the start", SeekOrigin::Start, -5, std::nullopt},
      {"before the start from current", SeekOrigin::Current, -121, std::nullopt},
      {"beyond u64", SeekOrigin::Current, INT64_MAX, 120 + static_cast<uint64_t>(INT64_MAX)},
      {"overflow", SeekOrigin::Current, INT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = sink.seek(c.origin, c.offset);
    if (c.position) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, *c.position);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), "invalid audit seek");
    }
  }
  EXPECT_EQ(sink.high_water(), 100u);  // seeking alone never raises it
}

class CandidateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart, and leftovers under the same name are
    // removed before the directory is made.
    dir_ = fs::temp_directory_path() / ("candidate_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The factor 7 is odd, so the byte pattern repeats only after 256 bytes and a comparison at a
    // slightly wrong offset would show up as a mismatch.
    for (int i = 0; i < 300; ++i) source_.push_back(static_cast<uint8_t>(i * 7 + 1));
    std::ofstream(dir_ / "source.dem", std::ios::binary)
        .write(reinterpret_cast<const char*>(source_.data()), static_cast<std::streamsize>(source_.size()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<Candidate> open() {
    auto c = Candidate::open(dir_ / "source.dem", dir_ / "out.dem");
    EXPECT_TRUE(c.has_value());
    return std::move(*c);
  }
  size_t files() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  static Bytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::span<const uint8_t> src(size_t from, size_t n) const { return std::span(source_).subspan(from, n); }

  fs::path dir_;
  Bytes source_;
};

TEST_F(CandidateTest, IdenticalBytesNeverCreateAFile) {
  auto c = open();
  ASSERT_TRUE(c->write_all(src(0, 16)).has_value());
  ASSERT_TRUE(c->write_all(src(16, 284)).has_value());
  // The writer's closing header patch: seek back and write the same bytes again.
  ASSERT_EQ(*c->seek(SeekOrigin::Start, 8), 8u);
  // This passes only if the seek moved the source back to offset 8 as well. The position is then
  // 16, yet End below still gives 300, the high water.
  ASSERT_TRUE(c->write_all(src(8, 8)).has_value());
  ASSERT_EQ(*c->seek(SeekOrigin::End, 0), 300u);
  EXPECT_FALSE(c->diverged());
  EXPECT_EQ(c->high_water(), 300u);
  EXPECT_EQ(files(), 1u);
}

// The first 100 bytes match. The second block differs at its byte 50, so the file is made of the
// 100 copied bytes followed by the whole second block.
TEST_F(CandidateTest, FirstDifferenceCopiesThePrefixAndWritesOn) {
  Bytes expected(source_.begin(), source_.begin() + 200);
  expected[150] ^= 0xFF;
  {
    // The inner scope ends the candidate's life before the last check, because its destruction is
    // what deletes the uncommitted file.
    auto c = open();
    ASSERT_TRUE(c->write_all(std::span(expected).subspan(0, 100)).has_value());
    EXPECT_FALSE(c->diverged());
    ASSERT_TRUE(c->write_all(std::span(expected).subspan(100, 100)).has_value());
    ASSERT_TRUE(c->diverged());
    EXPECT_EQ(files(), 2u);
    const fs::path temp = c->artifact()->path();
    EXPECT_TRUE(temp.filename().string().starts_with(".out.dem.dezi-zizozude-verizure-"));
    EXPECT_NE(temp.filename().string().find("-terminal-phase-"), std::string::npos);
    ASSERT_TRUE(c->close_output().has_value());
    EXPECT_EQ(read(temp), expected);  // 200 bytes: shorter than the source, as written
  }
  EXPECT_EQ(files(), 1u);  // an uncommitted candidate leaves nothing behind
}

// The source byte at offset 8 is 8 * 7 + 1 = 57, so the patch of nines differs at once. The 120
// bytes written earlier must survive around it. The last 10 bytes equal the source but still have
// to reach the file, which ends at 130 bytes.
TEST_F(CandidateTest, DivergenceAfterASeekBackKeepsTheWrittenPrefix) {
  auto c = open();
  ASSERT_TRUE(c->write_all(src(0, 120)).has_value());
  ASSERT_EQ(*c->seek(SeekOrigin::Start, 8), 8u);
  const Bytes patch = {9, 9, 9, 9};
  ASSERT_TRUE(c->write_all(patch).has_value());
  ASSERT_TRUE(c->diverged());
  ASSERT_EQ(*c->seek(SeekOrigin::End, 0), 120u);
  ASSERT_TRUE(c->write_all(src(120, 10)).has_value());
  const fs::path temp = c->artifact()->path();
  ASSERT_TRUE(c->close_output().has_value());
  Bytes expected(source_.begin(), source_.begin() + 130);
  std::copy(patch.begin(), patch.end(), expected.begin() + 8);
  EXPECT_EQ(read(temp), expected);
}

// All 300 source bytes match, so only the missing 301st byte can trigger the divergence. The
// result is the source plus the tail, 303 bytes.
TEST_F(CandidateTest, WritingPastTheSourceDiverges) {
  auto c = open();
  ASSERT_TRUE(c->write_all(source_).has_value());
  EXPECT_FALSE(c->diverged());
  const Bytes tail = {1, 2, 3};
  ASSERT_TRUE(c->write_all(tail).has_value());
  ASSERT_TRUE(c->diverged());
  const fs::path temp = c->artifact()->path();
  ASSERT_TRUE(c->close_output().has_value());
  Bytes expected = source_;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(read(temp), expected);
}

TEST_F(CandidateTest, ShrunkSourceIsReportedAndLeavesNoFile) {
  auto c = open();
  ASSERT_TRUE(c->write_all(src(0, 200)).has_value());
  // The first write has already buffered the full source, so the next write still sees the old
  // byte at offset 200, which is 121, and differs from 0. The rebuild then needs 200 bytes, finds
  // 100 and fails.
  fs::resize_file(dir_ / "source.dem", 100);
  const Bytes other = {0, 0, 0};
  auto s = c->write_all(other);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().text(), "source demo changed");
  EXPECT_FALSE(c->diverged());
  EXPECT_EQ(files(), 1u);
}

TEST_F(CandidateTest, InvalidSeeksAndMissingSource) {
  auto c = open();
  auto r = c->seek(SeekOrigin::Current, -1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "invalid audit seek");
  // A missing source is reported by open() itself and not by the first write.
  auto missing = Candidate::open(dir_ / "absent.dem", dir_ / "out.dem");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace dezi::terminal_phase
