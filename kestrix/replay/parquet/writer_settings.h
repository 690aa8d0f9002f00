// How the writer encodes and compresses column chunks.
#pragma once

#include <cstddef>
#include <string>

#include "kestrix/replay/parquet/format.h"

namespace kestrix::replay::parquet {

struct WriterSettings {
  Codec codec = Codec::Uncompressed;  // UNCOMPRESSED, SNAPPY, GZIP or ZSTD
  int compression_level = 0;          // 0: the codec's default (ZSTD 3, GZIP 6)
  // Dictionary encoding of every non-boolean column; a chunk whose dictionary grows past
  // the limit is written PLAIN instead.
  bool dictionary_enabled = true;
  size_t dictionary_page_size_limit = size_t{1} << 20;
  // A data page is closed when its values reach this many bytes or rows.
  size_t data_page_size = size_t{1} << 20;
  size_t data_page_row_limit = 20000;
  std::string created_by = "kestrix parquet writer";
};

}  // namespace kestrix::replay::parquet
