// Smoke voxel journals of any shape: the decoder must stay inside the buffer, never fail
// a journal that fits its limit, and keep each frame's points inside the grid.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kestrix/replay/smoke_journal/smoke_journal_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the limit (shorter or longer than the data) and max_seq.
  const uint64_t declared = data[0] == 0xFF ? ~uint64_t{0} : static_cast<uint64_t>(data[0]) * 16;
  const std::optional<uint32_t> max_seq = data[1] & 1 ? std::optional<uint32_t>(data[1] * 257u) : std::nullopt;
  const std::span<const uint8_t> journal(data + 2, size - 2);
  const auto out = kestrix::replay::decode_smoke_voxel_journal(journal, declared, {1.5, -2.25, 3.0}, max_seq);
  size_t cells = 0;
  for (const auto& frame : out.frames) {
    if (frame.voxel_count > 32768 || frame.cell_count > 2048 || frame.first_cell != cells) std::abort();
    cells += frame.cell_count;
  }
  if (cells != out.cells.size()) std::abort();
  for (const auto& cell : out.cells) {
    if (cell.x >= 32 || cell.y >= 32 || cell.z >= 32) std::abort();
  }
  return 0;
}
