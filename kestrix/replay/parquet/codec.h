// Page compression: ZSTD for writing and reading, SNAPPY and GZIP as well (Snappy through the
// repository's one Snappy wrapper), or none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kestrix/replay/parquet/format.h"
#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet {

// Largest uncompressed page accepted; pages of usual writers are about 1 MiB.
inline constexpr size_t kMaxPageSize = size_t{256} << 20;

bool is_supported_codec(Codec codec);

// Compresses `in` into `out` (replaced). `level` is used by ZSTD and GZIP.
Status compress(Codec codec, int level, std::span<const uint8_t> in, std::vector<uint8_t>& out);

// Decompresses `in` into `out` (replaced; capacity reused), which must come out exactly
// `uncompressed_size` bytes. The size is checked against kMaxPageSize and against what the
// codec can produce from in.size() bytes before anything is allocated.
Status decompress(Codec codec, std::span<const uint8_t> in, size_t uncompressed_size, std::vector<uint8_t>& out);

}  // namespace kestrix::replay::parquet
