/*
 * Checks sha256_file against fixed digests, on input larger than its read buffer, and on a missing
 * file. The fixture creates an empty folder for each test, and its write helper puts the input
 * there and returns the path to hash.
 */
#include "dezi_zizozude_verizure/verify/sha256_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace dezi::verify {
namespace {

namespace fs = std::filesystem;

class Sha256FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dezi_sha_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is hashed; binary mode keeps them unchanged.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path dir_;
};

TEST_F(Sha256FileTest, KnownDigests) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* digest;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Digest starts with byte 0x0b: the leading zero digit must be written.
      {"leading zero digit", "39", "0b918943df0962bc7a1824c0555a389347b4febdc7cf9d1254406d80ce44e3f9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = sha256_file(write(c.name, c.bytes));
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(*r, c.digest);
  }
}

TEST_F(Sha256FileTest, StreamsFilesLargerThanOneChunk) {
  // 4 MiB + 3 bytes of 'a': crosses the chunk boundary; digest from an independent tool.
  std::string bytes((4u << 20) + 3, 'a');
  // The read buffer holds 4194304 bytes, so one read cannot deliver the whole file and the digest
  // has to be updated at least twice.
  auto r = sha256_file(write("big", bytes));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "26a312d0d8cbc36890788828efd5a6f1e6feb1e7f3e9818daf8ec0599dde987b");
  // A change in the second chunk must change the digest.
  bytes.back() = 'b';
  auto other = sha256_file(write("big2", bytes));
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(*r, *other);
}

TEST_F(Sha256FileTest, MissingFileCarriesContext) {
  const fs::path missing = dir_ / "missing.dem";
  auto r = sha256_file(missing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "failed to open " + missing.string() + " for SHA-256");
  // The system error code must still be readable after the context message was added.
  EXPECT_EQ(r.error().os_error(), ENOENT);
}

}  // namespace
}  // namespace dezi::verify
