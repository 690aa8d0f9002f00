// Byte operations of the parser's bit reader (the shared bit reader: bits least significant
// first, zero bits past the end of the data). Only these byte operations check for the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::first_pass {

// n new bytes from the current bit position, or FailedByteRead ("Failed to read
// message/command. bytes left in stream: {left}, requested bytes: {n}") when fewer than n
// whole bytes remain; nothing is consumed then and nothing is allocated.
Result<std::vector<uint8_t>> read_bytes(tessel::stream::SliceReader& reader, uint64_t n);
// Advances by 8 n bits (the offset within a byte is kept), or FailedByteRead as above with
// the stream unchanged.
Status skip_bytes(tessel::stream::SliceReader& reader, uint64_t n);
// n bytes into the first n bytes of `destination`: MalformedMessage when the destination is
// shorter than n (before reading), FailedByteRead when fewer than n whole bytes remain.
Status read_bytes_into(tessel::stream::SliceReader& reader, uint64_t n, std::span<uint8_t> destination);
// Bytes up to a zero byte (consumed, not part of the text) as text, invalid UTF-8 replaced by
// U+FFFD. A string running off the end of the data ends there. Never fails.
inline std::string read_cstring(tessel::stream::SliceReader& reader) { return reader.read_cstring(); }

}  // namespace kestrix::first_pass
