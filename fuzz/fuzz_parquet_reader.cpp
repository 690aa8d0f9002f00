// Arbitrary bytes as a Parquet file: opening it, every row group and every row (converted as
// the round reader converts them, and gathered and laid out as the binary stream's rows)
// must end in rows or an error, never a crash, a hang or an allocation beyond what the bytes
// can hold.
#include <cstddef>
#include <cstdint>
#include <span>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/replay_binary_stream.h"
#include "kestrix/replay/replay_round_reader.h"
#include "kestrix/replay/replay_stream_rows.h"
#include "tessel/stream/reader/byte_source.h"

namespace {

// Rows read per row group at most: a page of nulls alone may claim 2^31 entries.
constexpr int kMaxRows = 200000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrix::replay;
  tessel::stream::MemorySource source(std::span<const uint8_t>(data, size));
  auto reader = parquet::FileReader::open(source);
  if (!reader) return 0;
  for (size_t g = 0; g < (*reader)->num_row_groups(); ++g) {
    auto group = (*reader)->row_group(g);
    if (!group) continue;
    auto rows = group->rows();
    if (!rows) continue;
    ReplayRowsToDict dict;
    for (int n = 0; n < kMaxRows; ++n) {
      auto more = rows->next();
      if (!more || !*more) break;
      for (const parquet::RowField& f : rows->row()) (void)parquet::debug_string(f.value);
      (void)dict.add_row(rows->row());
    }
    // The binary stream's rows from the same row group, its columns read in batches.
    if (group->num_rows() <= kMaxRows) {
      const int32_t samples[] = {0, 1, 2, 100, 1, -5};
      auto gathered = gather_replay_stream(*group, samples);
      if (gathered) (void)ReplayStream(samples, std::move(gathered->rows), "{}").bytes();
    }
  }
  return 0;
}
