/*
 * Runs both byte sources through full reads, short reads, seeks and the end of data. The file case
 * works on a real temporary file, the memory case on a five-byte buffer.
 */
#include "tessel/stream/reader/byte_source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FileSource, ReadsSeeksAndKnowsItsSize) {
  // The process id in the name keeps test processes running at once from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("tessel_source_" + std::to_string(::getpid()));
  {
    // The inner scope closes the stream, so all ten bytes are written out before the source opens
    // the file.
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 10; ++i) out.put(static_cast<char>('a' + i));
  }
  auto source = FileSource::open(path.string());
  ASSERT_TRUE(source.has_value()) << source.error().display();
  EXPECT_EQ((*source)->size(), 10u);
  Bytes buf(4);
  EXPECT_EQ(*(*source)->read(buf), 4u);
  EXPECT_EQ(buf, (Bytes{'a', 'b', 'c', 'd'}));
  ASSERT_TRUE((*source)->seek(8).has_value());
  // Offset 8 of 10 leaves two bytes for a buffer of four.
  EXPECT_EQ(*(*source)->read(buf), 2u) << "a short read at the end";
  EXPECT_EQ(*(*source)->read(buf), 0u);
  ASSERT_TRUE((*source)->seek(100).has_value());
  EXPECT_EQ(*(*source)->read(buf), 0u) << "past the end reads nothing";
  std::filesystem::remove(path);

  auto missing = FileSource::open("/nonexistent/demo.dem");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::IoError);
  EXPECT_NE(missing.error().display().find("/nonexistent/demo.dem"), std::string::npos);
}

TEST(MemorySource, ShortReadsAndHiddenSize) {
  const Bytes data{1, 2, 3, 4, 5};
  // With reads capped at 2, five bytes arrive as 2, 2, 1 and then 0.
  MemorySource source(data, 2, false);
  EXPECT_FALSE(source.size().has_value());
  Bytes buf(8);
  EXPECT_EQ(*source.read(buf), 2u);
  EXPECT_EQ(*source.read(buf), 2u);
  EXPECT_EQ(*source.read(buf), 1u);
  // The third read writes just buf[0]; buf[1] still holds the 4 from the read before.
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(*source.read(buf), 0u);
  ASSERT_TRUE(source.seek(1).has_value());
  EXPECT_EQ(*source.read(buf), 2u);
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(MemorySource(data).size(), 5u);
}

}  // namespace
}  // namespace tessel::stream
