#include "dezi_zizozude_verizure/workflow/atomic_output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::workflow {

namespace fs = std::filesystem;

namespace {

// "No entry at this path": a missing file, or a path component that is not a directory.
bool is_not_found(int err) { return err == ENOENT || err == ENOTDIR; }

std::string final_file_name(const fs::path& final_path) {
  const std::string name = final_path.filename().string();
  if (name.empty() || name == "." || name == ".." || !text::is_valid_utf8(name)) return "output.dem";
  return name;
}

Status fsync_path(const fs::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; that is no reason to fail the output.
  if (rc != 0 && !((flags & O_DIRECTORY) && (err == EINVAL || err == ENOTSUP))) return Error::os(err);
  return ok();
}

}  // namespace

Result<fs::path> resolve_new_output(const fs::path& output) {
  struct stat st;
  // lstat as well as stat: a dangling link would otherwise look absent and then block (or,
  // with a plain rename, be replaced by) the final move.
  if (::stat(output.c_str(), &st) == 0 || ::lstat(output.c_str(), &st) == 0) {
    return Error::make(ErrorKind::Output, "refusing to overwrite existing output " + output.string());
  }
  if (!is_not_found(errno)) {
    return Error::os(errno).context("failed to inspect output " + output.string());
  }
  const fs::path name = output.filename();
  if (name.empty() || name == "." || name == "..") {
    return Error::make(ErrorKind::Output, "output path needs a file name");
  }
  fs::path dir = output.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::path canonical = fs::canonical(dir, ec);
  if (ec) return Error::os(ec.value()).context("failed to resolve output directory " + dir.string());
  if (!fs::is_directory(canonical, ec)) {
    return Error::make(ErrorKind::Output, "output parent is not a directory: " + canonical.string());
  }
  return canonical / name;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status OutputFile::write_all(std::span<const std::byte> bytes) {
  if (fd_ < 0) return Error::os(EBADF);
  const std::byte* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::os(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return ok();
}

Status OutputFile::write_all(std::string_view bytes) {
  return write_all(std::as_bytes(std::span<const char>(bytes.data(), bytes.size())));
}

Status OutputFile::close() {
  if (fd_ < 0) return ok();
  const int fd = fd_;
  fd_ = -1;
  // The descriptor is gone after close() even when it reports EINTR: never retry.
  if (::close(fd) != 0 && errno != EINTR) return Error::os(errno);
  return ok();
}

Result<TempArtifact::Created> TempArtifact::create(const fs::path& final_path, std::string_view label) {
  fs::path dir = final_path.parent_path();
  if (dir.empty()) dir = ".";
  const long pid = static_cast<long>(::getpid());
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = dir / detail::temp_file_name(final_path, pid, label, attempt);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return Created{OutputFile(fd), TempArtifact(std::move(candidate))};
    const int err = errno;
    if (err == EEXIST || err == EINTR) continue;
    return Error::os(err).context("failed to create temporary output in " + dir.string());
  }
  return Error::make(ErrorKind::Output, "could not allocate a unique temporary output name");
}

TempArtifact::TempArtifact(TempArtifact&& other) noexcept
    : path_(std::move(other.path_)), committed_(other.committed_) {
  other.committed_ = true;  // the moved-from guard owns nothing any more
  other.path_.clear();
}

TempArtifact::~TempArtifact() {
  if (!committed_ && !path_.empty()) ::unlink(path_.c_str());  // failure to delete is ignored
}

Status TempArtifact::commit_to(const fs::path& final_path) {
  if (committed_) return Error::make(ErrorKind::Internal, "temporary output was already committed");
  const std::string move_context = "failed to atomically move " + path_.string() + " to " + final_path.string();
  // Flush the data before it takes the final name, so a crash never leaves a short file
  // under a name that reads as finished.
  VANTORA_TRY(with_context(fsync_path(path_, O_RDONLY), [&] {
    return "failed to flush temporary output " + path_.string() + " to disk";
  }));
  const int err = detail::move_no_replace(path_.c_str(), final_path.c_str(), true);
  if (err == EEXIST) {
    return Error::make(ErrorKind::Output, "output " + final_path.string() +
                                              " appeared after it was checked; refusing to replace it")
        .context(move_context);
  }
  if (err != 0) return Error::os(err).context(move_context);
  committed_ = true;
  fs::path dir = final_path.parent_path();
  if (dir.empty()) dir = ".";
  // Best effort: the move is done and the file is complete; a failed directory sync only
  // weakens durability of the new name, which is not worth reporting a finished job as failed.
  (void)fsync_path(dir, O_RDONLY | O_DIRECTORY);
  return ok();
}

Status ensure_same_demo_metadata(const header::DemoFileMetadata& input, const header::DemoFileMetadata& output) {
  if (input == output) return ok();
  return Error::make(ErrorKind::Verification,
                     "rewritten DEM_FileHeader metadata differs from the original: original=" + input.debug() +
                         ", rewritten=" + output.debug());
}

namespace detail {

std::string temp_file_name(const fs::path& final_path, long pid, std::string_view label, unsigned attempt) {
  std::string name = ".";
  name += final_file_name(final_path);
  name += ".dezi-zizozude-verizure-";
  name += std::to_string(pid);
  name += '-';
  name += label;
  name += '-';
  name += std::to_string(attempt);
  name += ".tmp";
  return name;
}

int move_no_replace(const char* from, const char* to, bool use_rename_noreplace) {
  if (use_rename_noreplace) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // Only "this file system cannot do it" falls through to the fallback.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  }
  // link() refuses an existing target, so the final name is never replaced.
  if (::link(from, to) != 0) return errno;
  ::unlink(from);  // the output is complete under its final name; a stray second name is harmless
  return 0;
}

}  // namespace detail

}  // namespace dezi::workflow
