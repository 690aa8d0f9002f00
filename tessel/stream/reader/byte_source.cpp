/*
 * Serves bytes from a file descriptor or a borrowed buffer behind one read/seek interface. Both
 * sources keep their own offset: seek just sets it, and each read starts there and advances it by
 * the bytes delivered.
 */
#include "tessel/stream/reader/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessel::stream {

namespace {

ParserError errno_error(const char* what) {
  return ParserError::io(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

Result<std::unique_ptr<FileSource>> FileSource::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ParserError::io("cannot open " + path + ": " + std::strerror(errno));
  return from_fd(fd);
}

Result<std::unique_ptr<FileSource>> FileSource::from_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The error is built before close(), which may overwrite errno. The descriptor is closed on
    // this path too, so the caller gives it up even on failure.
    ParserError e = errno_error("fstat failed");
    ::close(fd);
    return e;
  }
  return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<uint64_t>(st.st_size)));
}

FileSource::~FileSource() { ::close(fd_); }

Result<size_t> FileSource::read(std::span<uint8_t> out) {
  while (true) {
    const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset_));
    if (n >= 0) {
      offset_ += static_cast<uint64_t>(n);
      return static_cast<size_t>(n);
    }
    // An interrupted call moved nothing and left offset_ alone, so the same read is repeated.
    if (errno != EINTR) return errno_error("read failed");
  }
}

Status FileSource::seek(uint64_t offset) {
  // A larger value would turn negative as a signed off_t.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return ParserError::io("invalid seek");
  offset_ = offset;  // pread takes the offset on every call
  return ok();
}

Result<size_t> MemorySource::read(std::span<uint8_t> out) {
  // Seek may leave offset_ past the end; without this check the subtraction below would wrap to a
  // huge count.
  if (offset_ >= bytes_.size()) return size_t{0};
  const size_t n = std::min({out.size(), max_read_, static_cast<size_t>(bytes_.size() - offset_)});
  std::memcpy(out.data(), bytes_.data() + offset_, n);
  offset_ += n;
  return n;
}

Status MemorySource::seek(uint64_t offset) {
  offset_ = offset;
  return ok();
}

}  // namespace tessel::stream
