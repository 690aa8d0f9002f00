/*
 * Builds small demo files byte by byte, writes them to a temporary path and compares what the full
 * walk, the quick check, the scan and the patch report about them. DemoBuilder appends frames and
 * returns their offsets, and standard_demo turns that into a correct file which the tests then
 * damage by appending bytes or overwriting the header offsets. Expected positions come from the
 * builder, so they don't depend on the code under test. The last test runs the walk and the quick
 * check on real recordings if these are present.
 */
#include "dezi_zizozude_verizure/header/demo_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/snappy_block.h"
#include "tests/support/recordings_dir.h"

namespace dezi::header {
namespace {

using tessel::stream::kCompressedFlag, tessel::stream::kDemFileHeader, tessel::stream::kDemFileInfo,
    tessel::stream::kDemPacket, tessel::stream::kDemSpawnGroups, tessel::stream::kDemStop;

namespace fs = std::filesystem;

// Writes seven bits per byte, lowest group first, with the top bit set while more follow. 14090 is
// 110 * 128 + 10, so it becomes 8A 6E. The do-while makes zero come out as one 00 byte instead of
// nothing.
void put_varint(std::string& out, uint64_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out += static_cast<char>(b);
  } while (v);
}

// CDemoFileHeader written by hand, independent of the decoder under test.
std::string file_header_payload(int32_t patch, int32_t build, const std::string& map, const std::string& server) {
  // The single characters are protobuf tags, field number * 8 + wire type: 0x10 is field 2 as a
  // varint, 0x1A and 0x2A are fields 3 and 5 with a length prefix, and 0x68 is field 13 as a
  // varint.
  std::string p;
  p += '\x10';
  put_varint(p, static_cast<uint32_t>(patch));
  p += '\x1A';
  put_varint(p, server.size());
  p += server;
  p += '\x2A';
  put_varint(p, map.size());
  p += map;
  p += '\x68';
  put_varint(p, static_cast<uint32_t>(build));
  return p;
}

std::string snappy(const std::string& raw) {
  std::vector<uint8_t> out;
  tessel::stream::compress_block({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()}, out);
  return std::string(out.begin(), out.end());
}

struct DemoBuilder {
  // The explicit length 8 keeps the trailing NUL that belongs to the magic. The eight zero bytes
  // reserve room for the offsets, so the first frame starts at byte 16.
  std::string bytes = std::string("PBDEMS2\0", 8) + std::string(8, '\0');

  // Returns the position of the command varint, not of the payload, because that is what the
  // header offsets refer to. The payload is stored as given, so a caller that sets the compressed
  // flag must compress it first.
  uint32_t frame(uint32_t command, uint32_t tick, const std::string& payload) {
    const auto at = static_cast<uint32_t>(bytes.size());
    put_varint(bytes, command);
    put_varint(bytes, tick);
    put_varint(bytes, payload.size());
    bytes += payload;
    return at;
  }
  void offsets(uint32_t file_info, uint32_t spawn_groups) {
    // Stores both values little-endian. 70063 is 0x000111AF, so bytes 8 to 11 become AF 11 01 00.
    for (int i = 0; i < 4; ++i) {
      bytes[8 + i] = static_cast<char>(file_info >> (8 * i));
      bytes[12 + i] = static_cast<char>(spawn_groups >> (8 * i));
    }
  }
};

// Keeps the true frame positions next to the bytes. They stay correct when a test overwrites the
// header offsets, so expected messages can be built from them.
struct Standard {
  DemoBuilder b;
  uint32_t file_info = 0;
  uint32_t spawn_groups = 0;
};

// FileHeader, Packet, SpawnGroups, Packet, FileInfo, Stop, with correct header offsets.
Standard standard_demo(bool compress_header = false, const std::string& header = file_header_payload(14090, 10498, "cs_italy", "srv")) {
  Standard s;
  if (compress_header)
    s.b.frame(kDemFileHeader | kCompressedFlag, 0, snappy(header));
  else
    s.b.frame(kDemFileHeader, 0, header);
  // With the default header the first payload has 21 bytes and its frame 24, so this packet starts
  // at 40, the spawn groups at 49 and the file info at 70063.
  s.b.frame(kDemPacket, 1, "packet");
  s.spawn_groups = s.b.frame(kDemSpawnGroups, 1, "groups");
  s.b.frame(kDemPacket, 2, std::string(70000, 'p'));  // long enough to be skipped by seeking
  s.file_info = s.b.frame(kDemFileInfo, 3, "info");
  s.b.frame(kDemStop, 3, "");
  // Must come after the frames, since their positions are known only once they have been appended.
  s.b.offsets(s.file_info, s.spawn_groups);
  return s;
}

class DemoLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run in parallel off each other's files. Nothing is
    // created here, which the missing-file test relies on.
    path_ = fs::temp_directory_path() / ("dezi_layout_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dem");
  }
  void TearDown() override { fs::remove(path_); }
  // The temporary stream is destroyed at the end of the statement, so the data is flushed and the
  // file closed before a check opens it.
  void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }
  // Joins the error chain, outermost message first, with " / ". Success becomes "ok", so one
  // string comparison covers both outcomes.
  std::string error_of(const Result<DemoLayout>& r) {
    if (r.has_value()) return "ok";
    std::string out;
    for (const auto& m : r.error().chain()) out += (out.empty() ? "" : " / ") + m;
    return out;
  }
  fs::path path_;
};

TEST_F(DemoLayoutTest, ValidDemoPassesBothChecks) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed DEM_FileHeader" : "plain DEM_FileHeader");
    Standard s = standard_demo(compressed);
    write(s.b.bytes);
    auto full = validate_demo_layout(path_);
    ASSERT_TRUE(full.has_value()) << error_of(full);
    EXPECT_EQ(full->metadata, (DemoFileMetadata{14090, 10498, "cs_italy", "srv"}));
    EXPECT_EQ(full->file_len, s.b.bytes.size());
    EXPECT_EQ(full->file_info_offset, s.file_info);
    EXPECT_EQ(full->spawn_groups_offset, s.spawn_groups);
    auto quick = validate_demo_header(path_);
    ASSERT_TRUE(quick.has_value()) << error_of(quick);
    // Whole-struct equality holds because the header offsets here are the true ones; the quick
    // result merely repeats them as located offsets.
    EXPECT_EQ(*quick, *full);
  }
}

TEST_F(DemoLayoutTest, VisitorSeesEveryFrameWithCompressionBitCleared) {
  DemoBuilder b;
  b.frame(kDemFileHeader, 0, file_header_payload(1, 2, "m", "s"));
  const uint32_t sg = b.frame(kDemSpawnGroups | kCompressedFlag, 0, snappy("groups"));
  b.bytes += std::string("\x07\xFF\xFF\xFF\xFF\x0F\x01", 7) + "x";  // tick 4294967295 in five bytes
  const uint32_t fi = b.frame(kDemFileInfo | kCompressedFlag, 9, snappy("info"));
  // The header still names the earlier file info frame, so the check passes, yet the visitor must
  // also be given this one.
  b.frame(kDemFileInfo, 10, "second file info is ignored");
  b.offsets(fi, sg);
  write(b.bytes);
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  auto r = validate_frames(path_, [&](uint32_t c, uint32_t t) { seen.emplace_back(c, t); });
  ASSERT_TRUE(r.has_value()) << error_of(r);
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{kDemFileHeader, 0},
                                                              {kDemSpawnGroups, 0},
                                                              {kDemPacket, 4294967295u},
                                                              {kDemFileInfo, 9},
                                                              {kDemFileInfo, 10}}));
}

// One faulty file and what each check must say about it; a message ending in " / " only
// fixes the outer context (the cause below is the decoder's own text).
struct Faulty {
  std::string bytes;
  std::string walk;   // validate_demo_layout
  std::string quick;  // validate_demo_header
};

// Arguments are the header pair, then the located pair, each with file info before spawn groups.
std::string stale(uint32_t hf, uint32_t hs, uint32_t af, uint32_t as) {
  return "demo header offsets are stale: header=(" + std::to_string(hf) + ", " + std::to_string(hs) + "), actual=(" +
         std::to_string(af) + ", " + std::to_string(as) + ")";
}

// `end` is the position just after the frame, so a complete last frame has `end` equal to `len`.
std::string past_eof(uint64_t start, uint64_t end, uint64_t len) {
  return "demo frame at " + std::to_string(start) + " ends at " + std::to_string(end) + ", past EOF " + std::to_string(len);
}

TEST_F(DemoLayoutTest, Failures) {
  const std::string p = path_.string();
  const std::string header_only = std::string("PBDEMS2\0", 8) + std::string(8, '\0');
  struct Case {
    const char* name;
    std::function<Faulty()> make;
  } cases[] = {
      {"15 bytes", [&] {
         const std::string m = "demo " + p + " is shorter than its 16-byte header";
         return Faulty{header_only.substr(0, 15), m, m};
       }},
      {"bad magic", [&] {
         // Seven correct letters are not enough: the eighth byte of the magic must be NUL.
         const std::string m = "demo " + p + " has an invalid PBDEMS2 header";
         return Faulty{std::string("PBDEMS2X") + std::string(8, '\0'), m, m};
       }},
      {"header only", [&] { return Faulty{header_only, "DEM_FileInfo frame was not found", "failed to fill whole buffer"}; }},
      {"file info offset at header frame", [] {
         // Byte 16 holds a readable frame of the wrong kind, so the quick check names its command
         // while the walk reports the mismatch with the located offset.
         Standard s = standard_demo();
         s.b.offsets(16, s.spawn_groups);
         return Faulty{s.b.bytes, stale(16, s.spawn_groups, s.file_info, s.spawn_groups),
                       "DEM_FileInfo header offset 16 points to command 1"};
       }},
      {"offset at second file info", [] {
         // The quick check looks just at the frame the offset names, so a later duplicate
         // satisfies it. The walk insists on the first one.
         Standard s = standard_demo();
         const uint32_t second = s.b.frame(kDemFileInfo, 4, "again");
         s.b.offsets(second, s.spawn_groups);
         return Faulty{s.b.bytes, stale(second, s.spawn_groups, s.file_info, s.spawn_groups), "ok"};
       }},
      {"offset at end of file", [] {
         // An offset equal to the file length is already outside, as no byte is left there to
         // begin a frame.
         Standard s = standard_demo();
         const auto len = static_cast<uint32_t>(s.b.bytes.size());
         s.b.offsets(s.file_info, len);
         return Faulty{s.b.bytes, stale(s.file_info, len, s.file_info, s.spawn_groups),
                       "DEM_SpawnGroups header offset " + std::to_string(len) + " is outside the demo"};
       }},
      {"offset below 16", [] {
         // Byte 3 lies within the 16-byte file header, where no frame can start.
         Standard s = standard_demo();
         s.b.offsets(3, s.spawn_groups);
         return Faulty{s.b.bytes, stale(3, s.spawn_groups, s.file_info, s.spawn_groups),
                       "DEM_FileInfo header offset 3 is outside the demo"};
       }},
      {"last frame truncated by one byte", [] {
         // The quick check passes because it does not read as far as this frame, while the walk
         // finds an end one byte beyond the file.
         Standard s = standard_demo();
         const uint32_t last = s.b.frame(kDemPacket, 5, "tail");
         s.b.bytes.pop_back();
         const uint64_t len = s.b.bytes.size();
         return Faulty{s.b.bytes, past_eof(last, len + 1, len), "ok"};
       }},
      {"varint fifth byte 16", [] {
         // The fifth byte contributes its value shifted left by 28, so 16 would give 2^32, one
         // more than a u32 can hold; 15 is the highest that fits.
         Standard s = standard_demo();
         s.b.bytes += std::string("\x07\xFF\xFF\xFF\xFF\x10\x00", 7);
         return Faulty{s.b.bytes, "demo varint exceeds u32", "ok"};
       }},
      {"no spawn groups", [] {
         DemoBuilder b;
         b.frame(kDemFileHeader, 0, file_header_payload(1, 1, "m", "s"));
         const uint32_t fi = b.frame(kDemFileInfo, 0, "");
         // Both offsets name the file info frame, so that half of the quick check succeeds and the
         // spawn groups half meets command 2.
         b.offsets(fi, fi);
         return Faulty{b.bytes, "DEM_SpawnGroups frame was not found",
                       "DEM_SpawnGroups header offset " + std::to_string(fi) + " points to command 2"};
       }},
      {"no file header", [] {
         DemoBuilder b;
         const uint32_t sg = b.frame(kDemSpawnGroups, 0, "");
         const uint32_t fi = b.frame(kDemFileInfo, 0, "");
         // The offsets are correct, which leaves the missing first frame as the sole fault.
         b.offsets(fi, sg);
         return Faulty{b.bytes, "DEM_FileHeader frame was not found", "first demo frame is not DEM_FileHeader"};
       }},
      {"header payload past end of file", [] {
         DemoBuilder b;
         // The frame at 16 has a three-byte prefix and declares 127 payload bytes, so it would end
         // at 146 in a file of 24. The length argument 3 keeps the NUL tick byte in the literal.
         b.bytes += std::string("\x01\x00\x7F", 3) + "short";
         return Faulty{b.bytes, past_eof(16, 19 + 127, b.bytes.size()), "DEM_FileHeader payload ends past EOF"};
       }},
      {"indexed payload past end of file", [] {
         Standard s = standard_demo();
         const auto sg = static_cast<uint32_t>(s.b.bytes.size());
         // Declares 80 payload bytes and supplies none. The walk fails on the frame's extent
         // before it gets to comparing offsets.
         s.b.bytes += std::string("\x0F\x00\x50", 3);
         s.b.offsets(s.file_info, sg);
         return Faulty{s.b.bytes, past_eof(sg, sg + 3 + 80, s.b.bytes.size()), "DEM_SpawnGroups payload ends past EOF"};
       }},
      {"undecodable header", [] {
         // The payload announces an 80-byte string in field 5 and then stops. The frame around it
         // is well formed, so the failure comes from decoding.
         return Faulty{standard_demo(false, std::string("\x2A\x50", 2)).b.bytes, "failed to decode DEM_FileHeader / ",
                       "failed to decode DEM_FileHeader / "};
       }},
      {"undecompressable header", [] {
         DemoBuilder g;
         // A Snappy block begins with its uncompressed length as a varint, here 4294967295, which
         // the few bytes after it cannot produce.
         g.frame(kDemFileHeader | kCompressedFlag, 0, "\xFF\xFF\xFF\xFF\x0F garbage");
         const uint32_t sg = g.frame(kDemSpawnGroups, 0, "");
         const uint32_t fi = g.frame(kDemFileInfo, 0, "");
         g.offsets(fi, sg);
         return Faulty{g.bytes, "failed to decompress DEM_FileHeader / ", "failed to decompress DEM_FileHeader / "};
       }},
  };
  auto check = [](const std::string& got, const std::string& want) {
    if (want.ends_with(" / ")) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(got.rfind(want, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Faulty f = c.make();
    write(f.bytes);
    check(error_of(validate_demo_layout(path_)), f.walk);
    check(error_of(validate_demo_header(path_)), f.quick);
  }
}

TEST_F(DemoLayoutTest, StaleOffsetsMessageAndPatch) {
  Standard s = standard_demo();
  const uint32_t second = s.b.frame(kDemFileInfo, 4, "again");
  // Both offsets are wrong but lie inside the file, so the message has to show two differing
  // pairs.
  s.b.offsets(second, 16);
  write(s.b.bytes);
  auto stale = validate_demo_layout(path_);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().message(), "demo header offsets are stale: header=(" + std::to_string(second) + ", 16), actual=(" +
                                         std::to_string(s.file_info) + ", " + std::to_string(s.spawn_groups) + ")");
  auto scanned = scan_demo(path_);
  ASSERT_TRUE(scanned.has_value());
  // The scan succeeds on stale offsets and reports the header value as stored, not the located
  // one.
  EXPECT_EQ(scanned->header_file_info_offset, second);

  auto patched = patch_and_validate_demo_layout(path_);
  ASSERT_TRUE(patched.has_value()) << error_of(patched);
  EXPECT_EQ(patched->header_file_info_offset, s.file_info);
  // Reading the file again shows that the new offsets reached the disk and not just the returned
  // struct.
  auto now = validate_demo_layout(path_);
  ASSERT_TRUE(now.has_value()) << error_of(now);
  EXPECT_EQ(*now, *patched);
}

TEST_F(DemoLayoutTest, MissingFileNamesThePath) {
  // This test never calls write, so the path does not exist.
  auto r = validate_demo_layout(path_);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to open demo " + path_.string(),
                                                         "No such file or directory (os error 2)"}));
  auto q = validate_demo_header(path_);
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error().message(), "failed to open demo " + path_.string());
}

TEST(DemoLayoutRealDemoTest, RecordingsPassTheWalkAndTheQuickCheck) {
  struct Case {
    const char* file;
    DemoFileMetadata metadata;
  } cases[] = {{"14090.dem", {14090, 10498, "cs_italy", "Partridge"}},
               {"14132.dem", {14132, 10679, "de_ancient", "Partridge"}},
               {"14150_ag2.dem", {14150, 10750, "de_train", "Partridge"}}};
  const fs::path dir = vantora::testing::recordings_dir();
  // Only the first recording is probed. If it is present, the others must be too, or the test
  // fails instead of being skipped.
  if (!fs::exists(dir / cases[0].file)) GTEST_SKIP() << "demo recordings not present";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::size_t frames = 0;
    std::size_t packets = 0;
    // Starts at a value other than kDemFileHeader, so a visitor that is never called fails the
    // check below.
    uint32_t first = 99;
    auto full = validate_frames(dir / c.file, [&](uint32_t command, uint32_t) {
      if (frames++ == 0) first = command;
      packets += command == kDemPacket;
    });
    ASSERT_TRUE(full.has_value()) << full.error().message();
    EXPECT_EQ(first, kDemFileHeader);
    EXPECT_EQ(full->metadata, c.metadata);
    EXPECT_EQ(full->file_len, fs::file_size(dir / c.file));
    auto quick = validate_demo_header(dir / c.file);
    ASSERT_TRUE(quick.has_value()) << quick.error().message();
    EXPECT_EQ(*quick, *full);
    if (std::string(c.file) == "14090.dem") {
      // Counted independently: 552 packet frames among 607 frames in all.
      EXPECT_EQ(packets, 552u);
      EXPECT_EQ(frames, 607u);
    }
  }
}

}  // namespace
}  // namespace dezi::header
