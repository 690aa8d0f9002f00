// Opening one round of a replay file for reading, as both replay readers do: open the file,
// read the footer, check the row-group index and open the row group. Each reader then reads
// the columns it needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/replay_error.h"
#include "tessel/stream/reader/byte_source.h"

namespace kestrix::replay {

struct ReplayRoundSource {
  std::unique_ptr<tessel::stream::ByteSource> file;
  std::unique_ptr<parquet::FileReader> reader;
  std::optional<parquet::RowGroupReader> group;
};

// `out_of_range` is the exception type of "row_group <n> is out of range".
ReplayResult<std::unique_ptr<ReplayRoundSource>> open_replay_round(const std::string& path, uint64_t row_group,
                                                                   ReplayErrorType out_of_range);

}  // namespace kestrix::replay
