/*
 * Exercises the file sink on a real temporary file, then the two ways opening can fail.
 */
#include "tessel/stream/writer/file_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// The process id keeps test processes that run at the same time from sharing a file.
std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tessel_stream_") + name + "_" +
                                                    std::to_string(::getpid())))
      .string();
}

Bytes slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(FileSink, WritesSeeksAndPatches) {
  const std::string path = temp_path("patch");
  {
    auto sink = FileSink::create(path);
    ASSERT_TRUE(sink.has_value()) << sink.error().display();
    ASSERT_TRUE((*sink)->write_all(Bytes{1, 2, 3, 4, 5, 6}).has_value());
    EXPECT_EQ(*(*sink)->seek(SeekOrigin::Start, 2), 2u);
    ASSERT_TRUE((*sink)->write_all(Bytes{9, 9}).has_value());
    // Still 6: overwriting two bytes in the middle did not lengthen the file.
    EXPECT_EQ(*(*sink)->seek(SeekOrigin::End, 0), 6u);
    ASSERT_TRUE((*sink)->flush().has_value());
    // A target before the start of the file is refused.
    EXPECT_FALSE((*sink)->seek(SeekOrigin::Start, -1).has_value());
    ASSERT_TRUE((*sink)->close().has_value());
    EXPECT_FALSE((*sink)->write_all(Bytes{1}).has_value()) << "closed";
  }
  EXPECT_EQ(slurp(path), (Bytes{1, 2, 9, 9, 5, 6}));

  // The file from the first part must still exist here, so it is removed only afterwards.
  auto again = FileSink::create_new(path);
  ASSERT_FALSE(again.has_value()) << "create_new refuses an existing file";
  EXPECT_EQ(again.error().kind(), ErrorKind::IoError);
  std::filesystem::remove(path);

  // Opening can create the file but not its parent directory.
  auto missing_dir = FileSink::create("/nonexistent-dir/x.dem");
  ASSERT_FALSE(missing_dir.has_value());
  EXPECT_EQ(missing_dir.error().kind(), ErrorKind::IoError);
}

}  // namespace
}  // namespace tessel::stream
