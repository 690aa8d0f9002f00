/*
 * Implements the sink on a POSIX file descriptor that the object owns. A value of -1 in fd_ marks
 * it closed, after which write and seek fail while flush and a second close succeed without doing
 * anything.
 */
#include "tessel/stream/writer/file_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessel::stream {

namespace {

ParserError errno_error(const std::string& what) { return ParserError::io(what + ": " + std::strerror(errno)); }

// The callers differ in one flag: O_TRUNC empties an existing file, O_EXCL makes the open fail if
// there is one.
Result<std::unique_ptr<FileSink>> open_with(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno_error("cannot create " + path);
  return FileSink::from_fd(fd);
}

}  // namespace

Result<std::unique_ptr<FileSink>> FileSink::create(const std::string& path) { return open_with(path, O_TRUNC); }

Result<std::unique_ptr<FileSink>> FileSink::create_new(const std::string& path) { return open_with(path, O_EXCL); }

std::unique_ptr<FileSink> FileSink::from_fd(int fd) { return std::unique_ptr<FileSink>(new FileSink(fd)); }

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileSink::write_all(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return ParserError::io("write to a closed file");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Interrupted before any byte was transferred, so the same range is tried again.
      if (errno == EINTR) continue;
      return errno_error("write failed");
    }
    // Without this exit, a write that makes no progress would repeat forever.
    if (n == 0) return ParserError::io("failed to write whole buffer");
    done += static_cast<size_t>(n);
  }
  return ok();
}

Result<uint64_t> FileSink::seek(SeekOrigin origin, int64_t offset) {
  if (fd_ < 0) return ParserError::io("seek on a closed file");
  const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::End ? SEEK_END : SEEK_CUR;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) return errno == EINVAL ? ParserError::io("invalid seek") : errno_error("seek failed");
  return static_cast<uint64_t>(at);
}

Status FileSink::flush() {
  if (fd_ < 0) return ok();
  if (::fsync(fd_) != 0) return errno_error("fsync failed");
  return ok();
}

Status FileSink::close() {
  if (fd_ < 0) return ok();
  const int rc = ::close(fd_);
  // Cleared even when close fails, so the destructor cannot close the number again after the
  // system may have given it to another file.
  fd_ = -1;
  if (rc != 0) return errno_error("close failed");
  return ok();
}

}  // namespace tessel::stream
