/*
 * Each byte operation compares the request with the whole bytes left before it touches the reader,
 * so a failed call leaves the position where it was.
 */
#include "kestrix/parser/first_pass/read_bits.h"

namespace kestrix::first_pass {

using tessel::stream::SliceReader;

namespace {
// Rounds down: with 15 bits left only one byte can be asked for.
uint64_t whole_bytes_left(const SliceReader& reader) { return reader.bits_remaining() / 8; }
}  // namespace

Result<std::vector<uint8_t>> read_bytes(SliceReader& reader, uint64_t n) {
  const uint64_t left = whole_bytes_left(reader);
  if (left < n) return DemoParserError::failed_byte_read(left, n);
  return reader.read_bytes(static_cast<uint32_t>(n));
}

Status skip_bytes(SliceReader& reader, uint64_t n) {
  const uint64_t left = whole_bytes_left(reader);
  if (left < n) return DemoParserError::failed_byte_read(left, n);
  reader.skip_bits(n * 8);
  return ok();
}

Status read_bytes_into(SliceReader& reader, uint64_t n, std::span<uint8_t> destination) {
  // Must precede first(n) below, which requires n to be within the span.
  if (destination.size() < n) return DemoParserError(ErrorKind::MalformedMessage);
  const uint64_t left = whole_bytes_left(reader);
  if (left < n) return DemoParserError::failed_byte_read(left, n);
  reader.read_bytes_into(destination.first(n));
  return ok();
}

}  // namespace kestrix::first_pass
