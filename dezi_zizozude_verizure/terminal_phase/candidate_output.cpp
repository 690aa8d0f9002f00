/*
 * Provides two byte sinks for the writer: one only counts, the other checks the output against a
 * source file while it is produced. As long as the bytes match, Candidate just advances through
 * the source and creates no output. At the first mismatch, or when the source runs out, diverge()
 * rebuilds the bytes written so far in a temporary file, and later writes and seeks go straight to
 * that file. Until then position_ is the writer's offset, high_water_ the furthest end written,
 * and the source descriptor together with the buffer must stay in step with position_.
 */
#include "dezi_zizozude_verizure/terminal_phase/candidate_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dezi::terminal_phase {
namespace {

using tessel::stream::SeekOrigin;

tessel::ParserError invalid_seek() { return tessel::ParserError::io("invalid audit seek"); }

// Start takes the offset itself, while Current and End add it to the position or the high water.
// With a high water of 100, End and -10 give 90. An empty result means that the target can't be
// represented, and callers turn it into the seek error.
std::optional<uint64_t> seek_target(SeekOrigin origin, int64_t offset, uint64_t position, uint64_t high_water) {
  switch (origin) {
    case SeekOrigin::Start:
      if (offset < 0) return std::nullopt;
      return static_cast<uint64_t>(offset);
    case SeekOrigin::Current:
      return tessel::stream::seek_target(position, offset);
    case SeekOrigin::End:
      return tessel::stream::seek_target(high_water, offset);
  }
  return std::nullopt;
}

tessel::ParserError os_io(const char* what, int err) {
  return tessel::ParserError::io(std::string(what) + ": " + os_error_text(err));
}

// Our own error as the writer's I/O error: its messages joined, outermost first.
tessel::ParserError as_io(const Error& error) {
  std::string text;
  for (const std::string& m : error.chain()) {
    if (!text.empty()) text += ": ";
    text += m;
  }
  return tessel::ParserError::io(std::move(text));
}

}  // namespace

tessel::Status CountingSink::write_all(std::span<const uint8_t> bytes) {
  position_ += bytes.size();
  // A write after a seek back may end below the furthest point, so the maximum is kept: with 300
  // bytes counted, 8 bytes at offset 8 leave the high water at 300.
  high_water_ = std::max(high_water_, position_);
  return tessel::ok();
}

tessel::Result<uint64_t> CountingSink::seek(SeekOrigin origin, int64_t offset) {
  const auto target = seek_target(origin, offset, position_, high_water_);
  // A refused seek returns before position_ is touched, so counting can go on from the old place.
  if (!target) return invalid_seek();
  position_ = *target;
  return position_;
}

Result<std::unique_ptr<Candidate>> Candidate::open(const std::filesystem::path& source,
                                                   std::filesystem::path final_path) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno);
  // The constructor is private, so make_unique can't reach it. The new object takes over the
  // descriptor and closes it in its destructor.
  return std::unique_ptr<Candidate>(new Candidate(fd, std::move(final_path)));
}

Candidate::Candidate(int source_fd, std::filesystem::path final_path)
    : source_fd_(source_fd), buffer_(kSourceBufferSize), final_path_(std::move(final_path)) {}

Candidate::~Candidate() {
  if (source_fd_ >= 0) ::close(source_fd_);
}

tessel::Result<size_t> Candidate::fill_source() {
  // The buffer is marked empty before reading, so a failed read leaves no old bytes to compare
  // against. A result of 0 means end of file, and an interrupted read is repeated.
  buffer_pos_ = 0;
  buffer_len_ = 0;
  for (;;) {
    const ssize_t n = ::read(source_fd_, buffer_.data(), buffer_.size());
    if (n >= 0) {
      buffer_len_ = static_cast<size_t>(n);
      return buffer_len_;
    }
    if (errno != EINTR) return os_io("failed to read source demo", errno);
  }
}

tessel::Status Candidate::seek_source(uint64_t offset) {
  // Buffered bytes belong to the old offset and must be dropped, so that the next write() refills
  // from the new one.
  buffer_pos_ = buffer_len_ = 0;
  if (offset > static_cast<uint64_t>(INT64_MAX) || ::lseek(source_fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return os_io("failed to seek source demo", errno ? errno : EINVAL);
  }
  return tessel::ok();
}

tessel::Result<size_t> Candidate::write(std::span<const uint8_t> bytes) {
  if (diverged_) {
    Status s = diverged_->file.write_all(std::as_bytes(bytes));
    if (!s.has_value()) return as_io(s.error());
    return bytes.size();
  }
  if (bytes.empty()) return size_t{0};
  if (buffer_pos_ == buffer_len_) {
    VANTORA_TRY(fill_source());
  }
  const size_t available = buffer_len_ - buffer_pos_;
  const size_t n = std::min(available, bytes.size());
  // No bytes left in the source counts as a difference, as the output is then longer. On a
  // mismatch all of `bytes` goes to diverge(), even if its first part matched, because position_
  // hasn't advanced over any of it yet.
  if (n == 0 || std::memcmp(buffer_.data() + buffer_pos_, bytes.data(), n) != 0) {
    VANTORA_TRY(diverge(bytes));
    return bytes.size();
  }
  buffer_pos_ += n;
  position_ += n;
  high_water_ = std::max(high_water_, position_);
  return n;
}

tessel::Status Candidate::write_all(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    VANTORA_ASSIGN_OR_RETURN(const size_t n, write(bytes));
    bytes = bytes.subspan(n);
  }
  return tessel::ok();
}

tessel::Status Candidate::diverge(std::span<const uint8_t> bytes) {
  auto created = workflow::TempArtifact::create(final_path_, "terminal-phase");
  if (!created.has_value()) return as_io(created.error());
  // On any failure below `created` goes out of scope: the file is closed and deleted.
  VANTORA_TRY(seek_source(0));
  // The copy runs to the high water and not to position_, since bytes after a seek back were
  // already written. After 120 bytes and a seek to 8, all 120 are copied before the new bytes
  // overwrite from 8.
  uint64_t left = high_water_;
  while (left > 0) {
    VANTORA_ASSIGN_OR_RETURN(const size_t got, fill_source());
    if (got == 0) return tessel::ParserError::io("source demo changed");
    const size_t take = static_cast<size_t>(std::min<uint64_t>(got, left));
    Status s = created->file.write_all(std::as_bytes(std::span<const uint8_t>(buffer_.data(), take)));
    if (!s.has_value()) return as_io(s.error());
    left -= take;
  }
  buffer_pos_ = buffer_len_ = 0;
  // After the copy the file offset equals the high water, so a seek is needed only when the writer
  // stands elsewhere.
  if (position_ != high_water_ &&
      ::lseek(created->file.fd(), static_cast<off_t>(position_), SEEK_SET) < 0) {
    return os_io("failed to seek temporary output", errno);
  }
  Status s = created->file.write_all(std::as_bytes(bytes));
  if (!s.has_value()) return as_io(s.error());
  // This comes last, so diverged_ is set only once the file holds the whole prefix and the new
  // bytes.
  diverged_.emplace(std::move(*created));
  return tessel::ok();
}

tessel::Result<uint64_t> Candidate::seek(SeekOrigin origin, int64_t offset) {
  if (diverged_) {
    const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(diverged_->file.fd(), static_cast<off_t>(offset), whence);
    // EINVAL is mapped to the same error as before divergence, so the writer sees one message for
    // a bad seek in both states.
    if (at < 0) return errno == EINVAL ? invalid_seek() : os_io("failed to seek temporary output", errno);
    return static_cast<uint64_t>(at);
  }
  const auto target = seek_target(origin, offset, position_, high_water_);
  if (!target) return invalid_seek();
  position_ = *target;
  VANTORA_TRY(seek_source(position_));
  return position_;
}

Status Candidate::close_output() {
  if (!diverged_) return ok();
  return diverged_->file.close();
}

}  // namespace dezi::terminal_phase
