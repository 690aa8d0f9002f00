// Copies unchanged stretches of an input bit stream into a writer, so rewriting re-encodes
// only what changed. Whole bytes are appended in bulk when the writer is byte-aligned.
#pragma once

#include <cstdint>
#include <span>

#include "tessel/error.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::stream {

// Writes bits start_bit .. start_bit + bit_count - 1 of data (LSB first) in order. A range that
// runs past the end of data is IoError "bit range runs past the end of the source data" and
// writes nothing.
Status copy_original_bits(std::span<const uint8_t> data, uint64_t start_bit, uint64_t bit_count,
                          BitstreamWriter& writer);

// Moves every bit the reader still holds to the writer; the reader is left with none. A reader
// already past its end (overflowed) is IoError "unexpected end of entity data".
Status copy_remaining_bits(SliceReader& reader, BitstreamWriter& writer);

}  // namespace tessel::stream
