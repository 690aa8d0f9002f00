/*
 * Opens a file, checks its size and maps it whole for reading; the finished object owns both the
 * view and the descriptor. Failures before that hand-over close the descriptor by hand, while
 * later cleanup goes through release(), shared by the destructor and move assignment. A move
 * empties its source, so the view is unmapped once.
 */
#include "kestrix/module/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace kestrix::module {
namespace {
std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }
}  // namespace

std::variant<FileMapping, std::string> FileMapping::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    // close() may overwrite errno, so the code is saved first.
    const int code = errno;
    ::close(fd);
    return os_error(code);
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    ::close(fd);
    return std::string("memory map length overflows isize");
  }
  FileMapping m;
  m.size_ = size;
  // mmap refuses a zero length, so an empty file keeps a null data_ and an fd_ of -1, both of
  // which release() skips.
  if (size == 0) {
    ::close(fd);
    return m;
  }
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) {
    const int code = errno;
    ::close(fd);
    return os_error(code);
  }
  ::madvise(view, size, MADV_SEQUENTIAL);
  m.data_ = static_cast<const uint8_t*>(view);
  m.fd_ = fd;
  return m;
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), fd_(std::exchange(other.fd_, -1)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileMapping::~FileMapping() { release(); }

// size_ keeps its value here: move assignment overwrites it next, and the destructor has no
// further use for it.
void FileMapping::release() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
  if (fd_ >= 0) ::close(fd_);
  data_ = nullptr;
  fd_ = -1;
}

}  // namespace kestrix::module
