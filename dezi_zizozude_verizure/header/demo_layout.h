// Demo header and frame-layout checks, done without the demo parser: the 16-byte file
// header, the DEM_FileHeader metadata and the two frame offsets the file header stores.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/header/demo_file_metadata.h"
#include "tessel/stream/reader/seekable_reader.h"

namespace dezi::header {

struct DemoLayout {
  DemoFileMetadata metadata;
  uint64_t file_len = 0;
  uint32_t header_file_info_offset = 0;     // bytes 8-11
  uint32_t header_spawn_groups_offset = 0;  // bytes 12-15
  uint32_t file_info_offset = 0;            // first DEM_FileInfo frame found
  uint32_t spawn_groups_offset = 0;         // first DEM_SpawnGroups frame found
  friend bool operator==(const DemoLayout&, const DemoLayout&) = default;
};

// Called with (command with bit 0x40 cleared, tick) for every frame, in file order.
using FrameVisitor = std::function<void(uint32_t command, uint32_t tick)>;

// Quick check: magic, a DEM_FileHeader first frame, and the two indexed frames. The located
// offsets of the result are the header values it checked.
Result<DemoLayout> validate_demo_header(const std::filesystem::path& path);
// Full frame walk; the header offsets must name the first DEM_FileInfo / DEM_SpawnGroups.
Result<DemoLayout> validate_demo_layout(const std::filesystem::path& path);
// The same walk and checks, calling `visitor` for every frame.
Result<DemoLayout> validate_frames(const std::filesystem::path& path, const FrameVisitor& visitor);
// The same walk without comparing the header offsets.
Result<DemoLayout> scan_demo(const std::filesystem::path& path);
// scan_demo, then rewrites bytes 8-15 with the located offsets and syncs the file.
Result<DemoLayout> patch_and_validate_demo_layout(const std::filesystem::path& path);

// Metadata of the frame at byte 16, which must be DEM_FileHeader (command 1 or 65).
Result<DemoFileMetadata> read_file_header_metadata(tessel::stream::SeekableReader& reader, uint64_t file_len);
// The frame at `offset` must carry `expected_command` and fit in the file; `name` is
// "DEM_FileInfo" or "DEM_SpawnGroups" in messages.
Status validate_indexed_frame(tessel::stream::SeekableReader& reader, uint64_t file_len, uint64_t offset,
                              uint32_t expected_command, std::string_view name);
// One little-endian base-128 u32 at the reader's position (at most 5 bytes, the fifth at
// most 15); adds the bytes consumed to `position`. End of file: "failed to fill whole buffer".
Result<uint32_t> read_varint_at(tessel::stream::SeekableReader& reader, uint64_t& position);

}  // namespace dezi::header
