/*
 * Reads the 16-byte header and the frames of a Source 2 demo, and checks that the two offsets in
 * the header point at the DEM_FileInfo and DEM_SpawnGroups frames. A frame is three varints
 * (command, tick, size) followed by size payload bytes; the code tracks the file position itself,
 * in step with the reader. The quick check reads the first frame and the start of the two indexed
 * ones, while walk() passes over the whole file. Patching scans first without comparing offsets,
 * then writes the ones it found into the header.
 */
#include "dezi_zizozude_verizure/header/demo_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/frame_header.h"
#include "tessel/stream/snappy_block.h"

namespace dezi::header {

namespace stream = tessel::stream;

namespace {

constexpr uint32_t kCompressed = stream::kCompressedFlag;
constexpr uint32_t kFileHeader = stream::kDemFileHeader;
constexpr uint32_t kFileInfo = stream::kDemFileInfo;
constexpr uint32_t kSpawnGroups = stream::kDemSpawnGroups;

Error layout_error(std::string message) { return Error::make(ErrorKind::DemoLayout, std::move(message)); }
// Of kind Io but without an errno, so os_error() is 0 for a file that ends too soon.
Error end_of_file() { return Error::make(ErrorKind::Io, "failed to fill whole buffer"); }

// Reads exactly out.size() bytes or fails with the end-of-file error.
Status read_exact(stream::SeekableReader& reader, std::span<uint8_t> out) {
  VANTORA_ASSIGN_OR_RETURN(const std::size_t got, from_tessel(reader.read_up_to(out)));
  if (got != out.size()) return end_of_file();
  return ok();
}

// Shifting the bytes together works on any host byte order and alignment: 10 01 00 00 (hex) gives
// 0x110, or 272.
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The two header offsets are as stored in the file and not yet checked against any frame.
struct OpenDemo {
  stream::SeekableReader reader;
  uint64_t file_len;
  uint32_t header_file_info;
  uint32_t header_spawn_groups;
};

// Opens the demo and checks its length and magic; leaves the reader at byte 16.
Result<OpenDemo> open_demo(const std::filesystem::path& path) {
  int fd;
  // A signal can interrupt open(), so EINTR alone is retried; other errors are reported.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno).context("failed to open demo " + path.string());
  auto source = from_tessel(stream::FileSource::from_fd(fd));  // owns fd from here, even on error
  if (!source.has_value()) return std::move(source).error();
  // An unknown size counts as 0 and is then refused by the length check below.
  const uint64_t file_len = source.value()->size().value_or(0);
  if (file_len < stream::kDemoHeaderSize) return layout_error("demo " + path.string() + " is shorter than its 16-byte header");
  VANTORA_ASSIGN_OR_RETURN(stream::SeekableReader reader, from_tessel(stream::SeekableReader::create(std::move(source).value())));
  uint8_t header[stream::kDemoHeaderSize];
  VANTORA_TRY(read_exact(reader, header));
  if (stream::demo_stamp(header) != stream::DemoStamp::Source2) {
    return layout_error("demo " + path.string() + " has an invalid PBDEMS2 header");
  }
  // Bytes 8 to 11 hold the DEM_FileInfo offset and bytes 12 to 15 the DEM_SpawnGroups offset, both
  // little-endian.
  return OpenDemo{std::move(reader), file_len, le32(header + 8), le32(header + 12)};
}

// Uses payload as working space: for a compressed frame it ends up holding the decompressed bytes
// and scratch the compressed ones. Callers must not expect either buffer to keep its contents.
Result<DemoFileMetadata> decode_file_header(std::vector<uint8_t>& payload, bool compressed, std::vector<uint8_t>& scratch) {
  if (compressed) {
    VANTORA_TRY(with_context(from_tessel(stream::decompress_block(payload, scratch)), [] {
      return std::string("failed to decompress DEM_FileHeader");
    }));
    payload.swap(scratch);
  }
  tessel::proto::CDemoFileHeader msg;
  VANTORA_TRY(with_context(from_tessel(tessel::proto::decode(std::span<const uint8_t>(payload), msg)), [] {
    return std::string("failed to decode DEM_FileHeader");
  }));
  // A field missing from the message stays nullopt instead of turning into an empty value, since
  // comparing metadata treats the two as different.
  DemoFileMetadata out;
  out.patch_version = msg.patch_version;
  out.build_num = msg.build_num;
  if (msg.map_name) out.map_name = msg.map_name->str();
  if (msg.server_name) out.server_name = msg.server_name->str();
  return out;
}

// Skips `size` payload bytes. Short payloads are consumed from the read-ahead window (a seek
// would drop the window and re-read it for every frame); long ones are skipped by seeking.
Status skip_payload(stream::SeekableReader& reader, uint64_t end, uint32_t size, std::vector<uint8_t>& scratch) {
  // end is the absolute offset just past the payload. Reading size bytes arrives at the same
  // place, so either way the reader stands at the next frame.
  if (size >= stream::SeekableReader::kBufferSize) return from_tessel(reader.seek(end));
  scratch.resize(size);
  return read_exact(reader, scratch);
}

// ScanOnly leaves the header offsets unchecked, which patching needs because it runs before they
// are correct.
enum class WalkMode { CompareOffsets, ScanOnly };

// Visits the frames in file order and keeps the first offset of each indexed frame. Besides those
// two, a DEM_FileHeader frame must turn up somewhere; it need not come first here, unlike in
// read_file_header_metadata().
Result<DemoLayout> walk(const std::filesystem::path& path, const FrameVisitor* visitor, WalkMode mode) {
  VANTORA_ASSIGN_OR_RETURN(OpenDemo demo, open_demo(path));
  DemoLayout layout;
  layout.file_len = demo.file_len;
  layout.header_file_info_offset = demo.header_file_info;
  layout.header_spawn_groups_offset = demo.header_spawn_groups;
  if (demo.file_len == stream::kDemoHeaderSize) return layout_error("DEM_FileInfo frame was not found");

  std::optional<DemoFileMetadata> metadata;
  std::optional<uint32_t> file_info;
  std::optional<uint32_t> spawn_groups;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> scratch;
  uint64_t pos = stream::kDemoHeaderSize;
  while (pos < demo.file_len) {
    // Taken before the varints are read, because the header offsets point at a frame's command and
    // not at its payload.
    const uint64_t start = pos;
    VANTORA_ASSIGN_OR_RETURN(const uint32_t command, read_varint_at(demo.reader, pos));
    VANTORA_ASSIGN_OR_RETURN(const uint32_t tick, read_varint_at(demo.reader, pos));
    VANTORA_ASSIGN_OR_RETURN(const uint32_t size, read_varint_at(demo.reader, pos));
    uint64_t end;
    // The sum is checked for overflow before it is compared with the file length, as a wrapped
    // value could look like a valid end.
    if (__builtin_add_overflow(pos, uint64_t{size}, &end)) {
      return layout_error("demo frame at " + std::to_string(start) + " overflows u64");
    }
    // Also limits size to what the file holds before a buffer is resized to it.
    if (end > demo.file_len) {
      return layout_error("demo frame at " + std::to_string(start) + " ends at " + std::to_string(end) + ", past EOF " +
                          std::to_string(demo.file_len));
    }
    // The compression flag is a bit within the command, so it is removed before commands are
    // compared or shown to the visitor.
    const uint32_t proper = command & ~kCompressed;
    // Only the first file header is decoded; later ones are skipped like other frames.
    if (proper == kFileHeader && !metadata) {
      payload.resize(size);
      VANTORA_TRY(read_exact(demo.reader, payload));
      VANTORA_ASSIGN_OR_RETURN(metadata, decode_file_header(payload, (command & kCompressed) != 0, scratch));
    } else {
      VANTORA_TRY(skip_payload(demo.reader, end, size, scratch));
    }
    // Keeps the first offset and ignores repeats. The header has 32 bits per offset, so a first
    // occurrence beyond 4294967295 is an error, while a repeat beyond it is not.
    const auto record = [&](std::optional<uint32_t>& slot, const char* context) -> Status {
      if (slot) return ok();
      if (start > std::numeric_limits<uint32_t>::max()) {
        return layout_error("out of range integral type conversion attempted").context(context);
      }
      slot = static_cast<uint32_t>(start);
      return ok();
    };
    if (proper == kFileInfo) VANTORA_TRY(record(file_info, "DEM_FileInfo offset exceeds u32"));
    if (proper == kSpawnGroups) VANTORA_TRY(record(spawn_groups, "DEM_SpawnGroups offset exceeds u32"));
    // Runs while the walk is still in progress, so a visitor may have seen many frames by the time
    // the walk fails.
    if (visitor) (*visitor)(proper, tick);
    pos = end;
  }
  if (!file_info) return layout_error("DEM_FileInfo frame was not found");
  if (!spawn_groups) return layout_error("DEM_SpawnGroups frame was not found");
  if (!metadata) return layout_error("DEM_FileHeader frame was not found");
  layout.metadata = std::move(*metadata);
  layout.file_info_offset = *file_info;
  layout.spawn_groups_offset = *spawn_groups;
  if (mode == WalkMode::CompareOffsets && (layout.header_file_info_offset != layout.file_info_offset ||
                                           layout.header_spawn_groups_offset != layout.spawn_groups_offset)) {
    return layout_error("demo header offsets are stale: header=(" + std::to_string(layout.header_file_info_offset) + ", " +
                        std::to_string(layout.header_spawn_groups_offset) + "), actual=(" +
                        std::to_string(layout.file_info_offset) + ", " + std::to_string(layout.spawn_groups_offset) + ")");
  }
  return layout;
}

}  // namespace

// Reads seven bits per byte, lowest first: AC 02 (hex) gives 44 + (2 << 7) = 300 and moves
// position on by 2. On failure position is unchanged, although the reader may have advanced.
Result<uint32_t> read_varint_at(stream::SeekableReader& reader, uint64_t& position) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    uint8_t byte;
    VANTORA_TRY(read_exact(reader, {&byte, 1}));
    // The fifth byte supplies bits 28 to 31, so only values up to 15 fit. This also refuses a
    // continuation bit there.
    if (i == 4 && byte > 15) return layout_error("demo varint exceeds u32");
    value |= uint32_t{byte & 0x7Fu} << (7 * i);
    if ((byte & 0x80) == 0) {
      position += i + 1;
      return value;
    }
  }
  return value;  // not reached: a fifth byte <= 15 has no continuation bit
}

// Seeks to the first frame itself, so the reader may stand anywhere before the call.
Result<DemoFileMetadata> read_file_header_metadata(stream::SeekableReader& reader, uint64_t file_len) {
  VANTORA_TRY(from_tessel(reader.seek(stream::kDemoHeaderSize)));
  uint64_t pos = stream::kDemoHeaderSize;
  VANTORA_ASSIGN_OR_RETURN(const uint32_t command, read_varint_at(reader, pos));
  if (command != kFileHeader && command != (kFileHeader | kCompressed)) {
    return layout_error("first demo frame is not DEM_FileHeader");
  }
  VANTORA_TRY(read_varint_at(reader, pos));  // tick
  VANTORA_ASSIGN_OR_RETURN(const uint32_t size, read_varint_at(reader, pos));
  uint64_t end;
  if (__builtin_add_overflow(pos, uint64_t{size}, &end)) return layout_error("DEM_FileHeader payload overflows u64");
  // Must come before the allocation below, which takes its size from the file.
  if (end > file_len) return layout_error("DEM_FileHeader payload ends past EOF");
  std::vector<uint8_t> payload(size);
  std::vector<uint8_t> scratch;
  VANTORA_TRY(read_exact(reader, payload));
  // Only two command values pass the check above, so a command other than the plain one means a
  // compressed payload.
  return decode_file_header(payload, command != kFileHeader, scratch);
}

// Reads just the three varints at offset and checks that the payload would fit in the file,
// without reading the payload.
Status validate_indexed_frame(stream::SeekableReader& reader, uint64_t file_len, uint64_t offset,
                              uint32_t expected_command, std::string_view name) {
  const std::string n(name);
  // Offsets below 16 would fall inside the header, which includes a 0 in the field. One equal to
  // file_len has no byte left to read.
  if (offset < stream::kDemoHeaderSize || offset >= file_len) {
    return layout_error(n + " header offset " + std::to_string(offset) + " is outside the demo");
  }
  VANTORA_TRY(from_tessel(reader.seek(offset)));
  uint64_t pos = offset;
  VANTORA_ASSIGN_OR_RETURN(uint32_t command, read_varint_at(reader, pos));
  command &= ~kCompressed;
  if (command != expected_command) {
    return layout_error(n + " header offset " + std::to_string(offset) + " points to command " + std::to_string(command));
  }
  VANTORA_TRY(read_varint_at(reader, pos));  // tick
  VANTORA_ASSIGN_OR_RETURN(const uint32_t size, read_varint_at(reader, pos));
  uint64_t end;
  if (__builtin_add_overflow(pos, uint64_t{size}, &end)) return layout_error(n + " payload overflows u64");
  if (end > file_len) return layout_error(n + " payload ends past EOF");
  return ok();
}

// Trusts no earlier reader position, since each helper seeks for itself, and does not look at the
// frames in between.
Result<DemoLayout> validate_demo_header(const std::filesystem::path& path) {
  VANTORA_ASSIGN_OR_RETURN(OpenDemo demo, open_demo(path));
  DemoLayout layout;
  layout.file_len = demo.file_len;
  // The actual offsets are set equal to the header's in advance. The layout is returned only if
  // both indexed frames are then confirmed.
  layout.header_file_info_offset = layout.file_info_offset = demo.header_file_info;
  layout.header_spawn_groups_offset = layout.spawn_groups_offset = demo.header_spawn_groups;
  VANTORA_ASSIGN_OR_RETURN(layout.metadata, read_file_header_metadata(demo.reader, demo.file_len));
  VANTORA_TRY(validate_indexed_frame(demo.reader, demo.file_len, demo.header_file_info, kFileInfo, "DEM_FileInfo"));
  VANTORA_TRY(validate_indexed_frame(demo.reader, demo.file_len, demo.header_spawn_groups, kSpawnGroups, "DEM_SpawnGroups"));
  return layout;
}

Result<DemoLayout> validate_demo_layout(const std::filesystem::path& path) {
  return walk(path, nullptr, WalkMode::CompareOffsets);
}

Result<DemoLayout> validate_frames(const std::filesystem::path& path, const FrameVisitor& visitor) {
  return walk(path, &visitor, WalkMode::CompareOffsets);
}

Result<DemoLayout> scan_demo(const std::filesystem::path& path) { return walk(path, nullptr, WalkMode::ScanOnly); }

Result<DemoLayout> patch_and_validate_demo_layout(const std::filesystem::path& path) {
  // Has to come before the file is opened for writing: it supplies the offsets, and a demo with a
  // missing or broken frame fails here with its bytes untouched.
  VANTORA_ASSIGN_OR_RETURN(DemoLayout layout, scan_demo(path));
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return Error::os(errno).context("failed to reopen output demo " + path.string());
  uint8_t offsets[8];
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, matching le32(): offset 272 is stored as 10 01 00 00 (hex).
    offsets[i] = static_cast<uint8_t>(layout.file_info_offset >> (8 * i));
    offsets[4 + i] = static_cast<uint8_t>(layout.spawn_groups_offset >> (8 * i));
  }
  const ssize_t written = ::pwrite(fd, offsets, sizeof offsets, stream::kFileInfoOffsetPos);
  // Saved at once because close() may overwrite errno.
  const int write_err = errno;
  if (written != static_cast<ssize_t>(sizeof offsets)) {
    ::close(fd);
    // A short write sets no errno, so it is reported as EIO.
    return Error::os(written < 0 ? write_err : EIO);
  }
  // Forces the data to storage before success is reported, so a delayed write error can still
  // surface here.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return Error::os(err);
  }
  // Linux releases the descriptor even when close() reports EINTR, so that case is not an error,
  // and a retry could close a descriptor opened elsewhere.
  if (::close(fd) != 0 && errno != EINTR) return Error::os(errno);
  // Brings the returned header offsets in line with the bytes just written.
  layout.header_file_info_offset = layout.file_info_offset;
  layout.header_spawn_groups_offset = layout.spawn_groups_offset;
  return layout;
}

}  // namespace dezi::header
