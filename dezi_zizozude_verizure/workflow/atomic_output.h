// Output discipline of every demo-writing workflow: refuse an existing output, write into a
// fresh temporary file beside it, and move that file to the final name only after checks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/header/demo_file_metadata.h"

namespace dezi::workflow {

// Checks that nothing exists at `output` (a dangling link counts as existing) and returns
// the canonical output directory joined with the file name. Only "not found" counts as
// absent; any other failure to inspect the path is an error.
Result<std::filesystem::path> resolve_new_output(const std::filesystem::path& output);

// An open, write-only file descriptor; closed on destruction. Move-only.
class OutputFile {
 public:
  explicit OutputFile(int fd) : fd_(fd) {}
  OutputFile(OutputFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Writes every byte, retrying short writes and EINTR.
  Status write_all(std::span<const std::byte> bytes);
  Status write_all(std::string_view bytes);
  // Closes the descriptor and reports a failed close (a late write error on some systems).
  Status close();
  // Gives up ownership, e.g. to the demo writer's file sink; the caller closes the result.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Guard of a temporary output file: deletes the file when dropped uncommitted.
class TempArtifact {
 public:
  struct Created;

  // Creates ".<name>.dezi-zizozude-verizure-<pid>-<label>-<attempt>.tmp" in the directory of
  // `final_path` (attempts 0 to 99, create-new), open for writing.
  static Result<Created> create(const std::filesystem::path& final_path, std::string_view label);

  TempArtifact(TempArtifact&& other) noexcept;
  TempArtifact& operator=(TempArtifact&&) = delete;
  TempArtifact(const TempArtifact&) = delete;
  TempArtifact& operator=(const TempArtifact&) = delete;
  ~TempArtifact();

  // Flushes the temporary file to disk and moves it to `final_path` without ever replacing
  // a file that appeared there meanwhile. On failure the guard still owns (and will delete)
  // the temporary file.
  Status commit_to(const std::filesystem::path& final_path);

  const std::filesystem::path& path() const { return path_; }
  bool committed() const { return committed_; }

 private:
  explicit TempArtifact(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  bool committed_ = false;
};

struct TempArtifact::Created {
  OutputFile file;
  TempArtifact artifact;
};

// Fails when the rewritten demo's header metadata differs from the input's.
Status ensure_same_demo_metadata(const header::DemoFileMetadata& input, const header::DemoFileMetadata& output);

namespace detail {
// The name of the temporary file for one attempt (no directory).
std::string temp_file_name(const std::filesystem::path& final_path, long pid, std::string_view label,
                           unsigned attempt);
// Moves `from` to `to` only when `to` does not exist; returns 0 or an errno (EEXIST when
// `to` exists). `use_rename_noreplace` false forces the link+unlink fallback.
int move_no_replace(const char* from, const char* to, bool use_rename_noreplace);
}  // namespace detail

}  // namespace dezi::workflow
