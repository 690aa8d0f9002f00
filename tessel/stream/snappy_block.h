// Raw Snappy blocks (no stream framing) as used by compressed demo frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"

namespace tessel::stream {

// Largest uncompressed size accepted; checked against the block's declared length before any
// allocation so a forged length cannot make us allocate gigabytes.
inline constexpr uint64_t kMaxDecompressedSize = uint64_t{256} << 20;

// Decompresses `in` into `out` (replaced; capacity reused). Failures are SnapDecompress.
Status decompress_block(std::span<const uint8_t> in, std::vector<uint8_t>& out);
// Compresses `in` into `out` (replaced).
void compress_block(std::span<const uint8_t> in, std::vector<uint8_t>& out);

}  // namespace tessel::stream
