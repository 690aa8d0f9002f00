// Output sinks of the terminal-phase repair: a byte counter for audit passes, and the
// Candidate, which compares what the writer produces with the source demo and creates the
// temporary output only at the first differing byte (a demo needing no repair leaves no file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"
#include "tessel/stream/writer/byte_sink.h"

namespace dezi::terminal_phase {

// Counts bytes only. Seeks outside 0..2^64-1 fail with IoError "invalid audit seek".
class CountingSink final : public tessel::stream::ByteSink {
 public:
  tessel::Status write_all(std::span<const uint8_t> bytes) override;
  tessel::Result<uint64_t> seek(tessel::stream::SeekOrigin origin, int64_t offset) override;
  uint64_t position() const { return position_; }
  uint64_t high_water() const { return high_water_; }

 private:
  uint64_t position_ = 0;
  uint64_t high_water_ = 0;
};

class Candidate {
 public:
  static constexpr size_t kSourceBufferSize = 1 << 20;

  // Opens the source for comparing; its I/O error is returned unchanged.
  static Result<std::unique_ptr<Candidate>> open(const std::filesystem::path& source,
                                                 std::filesystem::path final_path);
  ~Candidate();
  Candidate(const Candidate&) = delete;
  Candidate& operator=(const Candidate&) = delete;

  // Consumes a prefix of `bytes` and returns its length (at least 1 for non-empty input).
  tessel::Result<size_t> write(std::span<const uint8_t> bytes);
  tessel::Status write_all(std::span<const uint8_t> bytes);
  tessel::Result<uint64_t> seek(tessel::stream::SeekOrigin origin, int64_t offset);

  bool diverged() const { return diverged_.has_value(); }
  // The temporary file, once diverged.
  const workflow::TempArtifact* artifact() const { return diverged_ ? &diverged_->artifact : nullptr; }
  workflow::TempArtifact* artifact() { return diverged_ ? &diverged_->artifact : nullptr; }
  // Closes the temporary file (reporting a failed close); the guard keeps owning the file.
  Status close_output();
  uint64_t position() const { return position_; }
  uint64_t high_water() const { return high_water_; }

 private:
  Candidate(int source_fd, std::filesystem::path final_path);
  tessel::Status diverge(std::span<const uint8_t> bytes);
  tessel::Status seek_source(uint64_t offset);
  tessel::Result<size_t> fill_source();

  std::optional<workflow::TempArtifact::Created> diverged_;
  int source_fd_ = -1;
  std::vector<uint8_t> buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_len_ = 0;
  uint64_t position_ = 0;
  uint64_t high_water_ = 0;
  std::filesystem::path final_path_;
};

// The writer's sink over a Candidate that the repair keeps owning.
class CandidateSink final : public tessel::stream::ByteSink {
 public:
  explicit CandidateSink(Candidate& candidate) : candidate_(&candidate) {}
  tessel::Status write_all(std::span<const uint8_t> bytes) override { return candidate_->write_all(bytes); }
  tessel::Result<uint64_t> seek(tessel::stream::SeekOrigin origin, int64_t offset) override {
    return candidate_->seek(origin, offset);
  }

 private:
  Candidate* candidate_;
};

}  // namespace dezi::terminal_phase
