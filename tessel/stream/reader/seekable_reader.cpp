/*
 * Bytes pass from the source into the window, from there into the accumulator, and then to the
 * caller. The accumulator holds the bytes just before cursor_, so a bulk read must drain it before
 * it copies from the window. position_ counts bytes as they leave the window, and position()
 * subtracts the ones still in the accumulator. The low-level reads store an I/O failure in
 * io_error_, so read_frame has to check that before it treats missing bytes as the end of input.
 */
#include "tessel/stream/reader/seekable_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tessel/stream/reader/frame_header.h"
#include "tessel/stream/snappy_block.h"

namespace tessel::stream {

namespace {

// Without a known source size a payload buffer grows with the bytes that actually arrive, in
// steps of at most this much, so a forged size cannot reserve gigabytes up front.
constexpr size_t kUnknownSizeReserve = 1 << 20;

}  // namespace

SeekableReader::SeekableReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buffer_(new uint8_t[kBufferSize]()) {}

// Priming the accumulator can need further reads when the first is short. If one of those fails,
// creation still succeeds and the failure waits in io_error_.
Result<SeekableReader> SeekableReader::create(std::unique_ptr<ByteSource> source) {
  SeekableReader reader(std::move(source));
  VANTORA_ASSIGN_OR_RETURN(const size_t n, reader.read_source({reader.buffer_.get(), kBufferSize}));
  reader.fill_ = n;
  reader.top_up();
  return reader;
}

Result<SeekableReader> SeekableReader::open_file(const std::string& path) {
  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<FileSource> file, FileSource::open(path));
  return create(std::move(file));
}

Result<size_t> SeekableReader::read_source(std::span<uint8_t> out) { return source_->read(out); }

Result<size_t> SeekableReader::refill_internal_buffer() {
  // This returns 0 just as the end of data does, so the callers here refill only once cursor_
  // equals fill_.
  if (cursor_ < fill_ / 2) return size_t{0};
  size_t kept = 0;
  if (cursor_ < fill_) {
    kept = fill_ - cursor_;
    // The ranges can overlap: with fill_ 5 and cursor_ 2, bytes 2..4 move to 0..2.
    std::memmove(buffer_.get(), buffer_.get() + cursor_, kept);
  }
  // At most half the window is kept, so there is always room to read into and a count of 0 cannot
  // mean a full window.
  Result<size_t> got = read_source({buffer_.get() + kept, kBufferSize - kept});
  if (!got) {
    // Leave cursor and fill describing the same bytes as before the failed read.
    if (kept != 0) {
      cursor_ = 0;
      fill_ = kept;
    }
    return got;
  }
  cursor_ = 0;
  fill_ = kept + *got;
  return got;
}

void SeekableReader::top_up() {
  // At 32 bits or fewer, another 4-byte word still fits in 64. With 7 bytes left, one word and one
  // byte give 40 bits and the loop stops, leaving 2 bytes in the window.
  while (accumulator_bits_ <= 32) {
    const size_t avail = fill_ - cursor_;
    if (avail >= 4) {
      uint32_t word;
      std::memcpy(&word, buffer_.get() + cursor_, 4);  // little-endian host
      accumulator_ |= static_cast<uint64_t>(word) << accumulator_bits_;
      accumulator_bits_ += 32;
      cursor_ += 4;
      position_ += 4;
    } else if (avail > 0) {
      accumulator_ |= static_cast<uint64_t>(buffer_[cursor_]) << accumulator_bits_;
      accumulator_bits_ += 8;
      ++cursor_;
      ++position_;
    } else {
      // After a failure the source is not asked again from here until seek() clears the error.
      if (io_error_) return;
      Result<size_t> got = refill_internal_buffer();
      if (!got) {
        io_error_ = std::move(got).error();
        return;
      }
      if (*got == 0) return;
    }
  }
}

Status SeekableReader::seek(uint64_t offset) {
  // The source moves first, so a failed seek returns with the window, accumulator and position
  // unchanged.
  VANTORA_TRY(source_->seek(offset));
  cursor_ = 0;
  fill_ = 0;
  position_ = offset;
  accumulator_ = 0;
  accumulator_bits_ = 0;
  overflowed_ = false;
  io_error_.reset();
  VANTORA_ASSIGN_OR_RETURN(const size_t n, read_source({buffer_.get(), kBufferSize}));
  fill_ = n;
  top_up();
  return ok();
}

// Each byte adds seven bits, lowest group first: AC 02 gives 44 + (2 << 7) = 300. Of a fifth byte
// only the low four bits fit, and its continuation bit is ignored.
uint32_t SeekableReader::read_var_u32() {
  uint32_t result = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    if (accumulator_bits_ < 8) top_up();
    if (accumulator_bits_ < 8) {
      overflowed_ = true;  // the data ended inside the number
      return result;
    }
    const uint32_t byte = static_cast<uint32_t>(accumulator_ & 0xFF);
    accumulator_ >>= 8;
    accumulator_bits_ -= 8;
    result |= (byte & 0x7Fu) << (7 * i);
    if ((byte & 0x80u) == 0) break;
  }
  return result;
}

// This is also true once the bytes before a stored I/O error are used up, so error() tells the two
// apart.
bool SeekableReader::at_end() {
  top_up();
  return accumulator_bits_ < 8;
}

Result<size_t> SeekableReader::read_up_to(std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size() && accumulator_bits_ >= 8) {
    out[got++] = static_cast<uint8_t>(accumulator_ & 0xFF);
    accumulator_ >>= 8;
    accumulator_bits_ -= 8;
  }
  while (got < out.size()) {
    if (cursor_ == fill_) {
      // A failure here is returned directly and does not set io_error_.
      VANTORA_ASSIGN_OR_RETURN(const size_t n, refill_internal_buffer());
      if (n == 0) break;
    }
    const size_t n = std::min(fill_ - cursor_, out.size() - got);
    std::memcpy(out.data() + got, buffer_.get() + cursor_, n);
    cursor_ += n;
    position_ += n;
    got += n;
  }
  // The loops may have emptied the accumulator, so it is primed again for the next read.
  top_up();
  return got;
}

Status SeekableReader::read_payload(std::vector<uint8_t>& out, uint32_t size) {
  static const char* const kTruncated = "unexpected end of file inside frame payload";
  out.clear();
  const std::optional<uint64_t> total = source_->size();
  if (total) {
    const uint64_t here = position();
    // Clamping to 0 keeps the unsigned subtraction from wrapping when the position lies beyond the
    // reported size.
    const uint64_t remaining = *total > here ? *total - here : 0;
    if (size > remaining) return ParserError::io(kTruncated);
    out.reserve(size);
  } else {
    out.reserve(std::min<size_t>(size, kUnknownSizeReserve));
  }
  // Whole bytes already in the accumulator come first, then the window, then the source.
  while (out.size() < size && accumulator_bits_ >= 8) {
    out.push_back(static_cast<uint8_t>(accumulator_ & 0xFF));
    accumulator_ >>= 8;
    accumulator_bits_ -= 8;
  }
  while (out.size() < size) {
    if (cursor_ == fill_) {
      const size_t need = size - out.size();
      // The known size matters because resize() below allocates the whole payload, and only then
      // has the size been checked against what is left.
      if (total && need >= kBufferSize) {
        // Large payload with a known size: read straight into the payload, skipping the window.
        size_t done = out.size();
        out.resize(size);
        while (done < size) {
          VANTORA_ASSIGN_OR_RETURN(const size_t n, read_source({out.data() + done, size - done}));
          if (n == 0) {
            out.resize(done);
            return ParserError::io(kTruncated);
          }
          done += n;
          position_ += n;
        }
        // The window was already used up, and position_ has counted the direct reads, so the next
        // refill continues right after the payload.
        cursor_ = fill_ = 0;
        break;
      }
      VANTORA_ASSIGN_OR_RETURN(const size_t n, refill_internal_buffer());
      if (n == 0) return ParserError::io(kTruncated);
    }
    // The copy stops at the payload's end, since later window bytes belong to the next frame.
    const size_t n = std::min(fill_ - cursor_, static_cast<size_t>(size - out.size()));
    out.insert(out.end(), buffer_.get() + cursor_, buffer_.get() + cursor_ + n);
    cursor_ += n;
    position_ += n;
  }
  return ok();
}

Result<bool> SeekableReader::read_frame(DemoFrame& frame, bool decompress) {
  top_up();
  // A failed top-up also leaves too few bits, so testing for the end first would report an I/O
  // error as a normal end.
  if (io_error_) return *io_error_;
  if (accumulator_bits_ < 8) return false;
  last_frame_offset_ = position();
  const std::optional<FrameHeader> header = read_frame_header([this]() -> std::optional<uint8_t> {
    if (accumulator_bits_ < 8) top_up();
    if (accumulator_bits_ < 8) return std::nullopt;
    const auto byte = static_cast<uint8_t>(accumulator_ & 0xFF);
    accumulator_ >>= 8;
    accumulator_bits_ -= 8;
    return byte;
  });
  if (io_error_) return *io_error_;
  if (!header) {
    overflowed_ = true;
    return ParserError::io("unexpected end of file inside frame header");
  }
  // This returns before the payload is read, leaving the reader just behind the header and `frame`
  // untouched.
  if (!header->known_command()) return ParserError::unknown_enum_value(static_cast<int32_t>(header->command));
  frame.command = header->command;
  frame.tick = header->tick;
  frame.compressed = header->compressed;
  VANTORA_TRY(read_payload(frame.payload, header->size));
  // frame.compressed stays true after decompression, because it describes the stored form.
  if (frame.compressed && decompress) {
    VANTORA_TRY(decompress_block(frame.payload, scratch_));
    std::swap(frame.payload, scratch_);  // both buffers keep their capacity for later frames
  }
  return true;
}

Result<bool> SeekableReader::read_next_message(DemoFrame& frame) { return read_frame(frame, true); }

Result<bool> SeekableReader::read_next_raw_frame(DemoFrame& frame) { return read_frame(frame, false); }

Result<std::optional<DemoFrame>> SeekableReader::read_next_message() {
  DemoFrame frame;
  VANTORA_ASSIGN_OR_RETURN(const bool got, read_frame(frame, true));
  if (!got) return std::optional<DemoFrame>();
  return std::optional<DemoFrame>(std::move(frame));
}

}  // namespace tessel::stream
