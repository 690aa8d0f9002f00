#include "tessel/stream/snappy_block.h"

#include <snappy.h>

#include <string>

namespace tessel::stream {

Status decompress_block(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  const char* data = reinterpret_cast<const char*>(in.data());
  size_t length = 0;
  if (!snappy::GetUncompressedLength(data, in.size(), &length)) {
    return ParserError::snap_decompress("snappy: corrupt input (invalid uncompressed length)");
  }
  if (length > kMaxDecompressedSize) {
    return ParserError::snap_decompress("snappy: uncompressed length " + std::to_string(length) +
                                        " exceeds the limit of " + std::to_string(kMaxDecompressedSize));
  }
  // No Snappy element expands more than ~22x (a 3-byte copy of 64 bytes), so a declared length
  // beyond 32x the block is a lie; refusing it avoids allocating for it.
  if (length > in.size() * uint64_t{32}) {
    return ParserError::snap_decompress("snappy: uncompressed length " + std::to_string(length) +
                                        " impossible for a block of " + std::to_string(in.size()) + " bytes");
  }
  out.resize(length);
  if (!snappy::RawUncompress(data, in.size(), reinterpret_cast<char*>(out.data()))) {
    out.clear();
    return ParserError::snap_decompress("snappy: corrupt input");
  }
  return ok();
}

void compress_block(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  out.resize(snappy::MaxCompressedLength(in.size()));
  size_t written = 0;
  snappy::RawCompress(reinterpret_cast<const char*>(in.data()), in.size(), reinterpret_cast<char*>(out.data()),
                      &written);
  out.resize(written);
}

}  // namespace tessel::stream
