/*
 * Compresses and decompresses whole buffers for four codecs and turns library failures into Status
 * errors. compress gives the library room for its worst case and then trims the output to the
 * bytes really written. decompress runs its checks before the work: the codec, the size limit,
 * then for gzip and zstd the ratio bound, and only after that it sizes the output. A decompression
 * that succeeds leaves `out` at exactly the declared size.
 */
#include "kestrix/replay/parquet/codec.h"

#include <zlib.h>
#include <zstd.h>

#include <string>

#include "tessel/stream/snappy_block.h"

namespace kestrix::replay::parquet {

namespace {

// Most output one input byte can give: deflate tops out near 1032:1; a zstd block of one
// repeated byte takes 4 bytes for 128 KiB. Snappy's own wrapper checks its bound itself.
uint64_t max_expansion(Codec codec) {
  switch (codec) {
    case Codec::Gzip: return 1032;
    // 128 KiB from 4 bytes is 131072 / 4 = 32768.
    case Codec::Zstd: return 32768;
    default: return 1;
  }
}

std::string size_text(size_t n) { return std::to_string(n); }

Status gzip_compress(int level, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return error("gzip: cannot start compression");
  }
  // With room for the worst case, one deflate call with Z_FINISH must reach the end of the stream,
  // so any result but Z_STREAM_END is a failure.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const size_t written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return error("gzip: compression failed");
  out.resize(written);
  return ok();
}

Status gzip_decompress(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  z_stream z{};
  // Adding 32 lets zlib detect the header itself, so gzip and zlib streams are both read.
  if (inflateInit2(&z, 15 + 32) != Z_OK) return error("gzip: cannot start decompression");
  // zlib refuses a null output pointer even with no room, so an empty page gets a dummy.
  uint8_t extra = 0;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.empty() ? &extra : out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  // Taken before the extra byte is tried, so it counts only what went into `out`. With 10 bytes
  // declared and 12 in the stream, this is 10, and the second call raises total_out to 11, which
  // selects the "more than its declared size" message.
  const size_t produced = z.total_out;
  // One byte of room more tells "exactly the declared size" from "more than declared".
  if (rc == Z_BUF_ERROR && z.avail_out == 0) {
    z.next_out = &extra;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    return error(z.total_out > out.size() ? "gzip: page holds more than its declared size"
                                          : "gzip: corrupt or truncated data");
  }
  if (produced != out.size()) return error("gzip: page holds fewer bytes than its declared size");
  return ok();
}

}  // namespace

bool is_supported_codec(Codec codec) {
  return codec == Codec::Uncompressed || codec == Codec::Snappy || codec == Codec::Gzip || codec == Codec::Zstd;
}

Status compress(Codec codec, int level, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  switch (codec) {
    case Codec::Uncompressed:
      out.assign(in.begin(), in.end());
      return ok();
    case Codec::Snappy:
      tessel::stream::compress_block(in, out);
      return ok();
    case Codec::Gzip:
      return gzip_compress(level, in, out);
    case Codec::Zstd: {
      out.resize(ZSTD_compressBound(in.size()));
      const size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), level);
      // The result is either a size or an error code, so it must be tested before it is used as a
      // size.
      if (ZSTD_isError(n)) return error(std::string("zstd: ") + ZSTD_getErrorName(n));
      out.resize(n);
      return ok();
    }
    default:
      return error(std::string("compression codec ") + codec_name(codec) + " is not supported");
  }
}

Status decompress(Codec codec, std::span<const uint8_t> in, size_t uncompressed_size, std::vector<uint8_t>& out) {
  if (!is_supported_codec(codec)) {
    return error(std::string("compression codec ") + codec_name(codec) + " is not supported");
  }
  if (uncompressed_size > kMaxPageSize) {
    return error("page of " + size_text(uncompressed_size) + " bytes exceeds the limit of " +
                 size_text(kMaxPageSize));
  }
  if (codec == Codec::Snappy) {
    if (tessel::Status s = tessel::stream::decompress_block(in, out); !s) return error(s.error().display());
    // The wrapper is not told the declared size, so the two are compared afterwards.
    if (out.size() != uncompressed_size) return error("snappy: page size differs from its declared size");
    return ok();
  }
  if (codec == Codec::Uncompressed) {
    if (in.size() != uncompressed_size) return error("uncompressed page size differs from its declared size");
    out.assign(in.begin(), in.end());
    return ok();
  }
  // The 64 bytes are slack for very short inputs: 10 gzip bytes may declare at most 10 * 1032 + 64
  // = 10384.
  if (uncompressed_size > in.size() * max_expansion(codec) + 64) {
    return error(std::string(codec_name(codec)) + ": declared page size " + size_text(uncompressed_size) +
                 " impossible for " + size_text(in.size()) + " compressed bytes");
  }
  out.resize(uncompressed_size);
  if (codec == Codec::Gzip) return gzip_decompress(in, out);
  const unsigned long long declared = ZSTD_getFrameContentSize(in.data(), in.size());
  // A frame may leave out its size, and a malformed one gives none; both go on to ZSTD_decompress,
  // which judges the data itself.
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR && declared != uncompressed_size) {
    return error("zstd: frame size differs from the page's declared size");
  }
  const size_t n = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
  if (ZSTD_isError(n)) return error(std::string("zstd: ") + ZSTD_getErrorName(n));
  // Output that does not fit is already an error above, so a difference here means too few bytes.
  if (n != uncompressed_size) return error("zstd: page holds fewer bytes than its declared size");
  return ok();
}

}  // namespace kestrix::replay::parquet
