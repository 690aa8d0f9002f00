/*
 * Turns parsed command-line options into an extraction run, a report file and a short printed
 * summary. The run first refuses an output that is the input itself, then extracts, serializes,
 * writes the file and prints, stopping at the first failure. Writing goes through a temporary file
 * that is created, filled, closed and renamed in that order; its owner removes it on any early
 * return. Failures travel back as Status values with a message naming the path concerned.
 */
#include "dezi_zizozude_verizure/input_command/input_track_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dezi_zizozude_verizure/input_command/extract_input_report.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"

namespace dezi::input_command {
namespace {

namespace fs = std::filesystem;

// A temporary file that is removed unless it was moved into place.
class TempReport {
 public:
  TempReport() = default;
  // Two copies would close the same descriptor and unlink the same path, so the object stays where
  // it was made.
  TempReport(const TempReport&) = delete;
  TempReport& operator=(const TempReport&) = delete;
  // The descriptor is still open here only if a step before or during writing failed, and the path
  // is still set only if the rename did not succeed. After a full run both checks are false and
  // nothing is removed.
  ~TempReport() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // The temporary file sits in the output's own folder because rename cannot move a file across
  // file systems. A bare name has an empty parent path, which stands for the current directory.
  Status create(const fs::path& output) {
    fs::path dir = output.parent_path();
    if (dir.empty()) dir = ".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = dir / workflow::detail::temp_file_name(output, static_cast<long>(::getpid()), "report", attempt);
      // O_EXCL makes open fail if the name is taken, so another process's file is never opened or
      // truncated; the next attempt number then asks for another name.
      fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd_ >= 0) {
        // Stored only after open succeeded, so the destructor cannot unlink a file this object did
        // not create.
        path_ = std::move(candidate);
        return ok();
      }
      if (errno != EEXIST && errno != EINTR) return Error::os(errno);
    }
    return Error::os(EEXIST);
  }

  // One write call may accept fewer bytes than asked: if 6 of 10 are taken, the view shrinks to
  // the last 4 and the loop goes on. An interrupted call is repeated with the same bytes.
  Status write_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Error::os(errno);
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return ok();
  }

  Status close() {
    const int fd = fd_;
    // Cleared before closing so that the destructor does not close the number again, even when
    // close reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return Error::os(errno);
    return ok();
  }

  // Replaces `output` with the temporary file.
  Status move_to(const fs::path& output) {
    if (::rename(path_.c_str(), output.c_str()) != 0) return Error::os(errno);
    // With the path empty the destructor has nothing to unlink; after a failed rename it stays set
    // and the temporary file is removed.
    path_.clear();
    return ok();
  }

 private:
  int fd_ = -1;
  fs::path path_;
};

// stat follows symbolic links, so links and different spellings of a path compare as the same
// file. Inode numbers are unique only within a device, hence both fields. If either path cannot be
// examined, such as an output that does not exist yet, the answer is false.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

const tool::ToolFrame& quillet_frame() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The option names must match the strings read in options_from_args.
  static const tool::ToolFrame frame{
      {"quillet",
       "Extract exact CS2 button states, subticks, weapon selections, and HUD tracks",
       {tool::required_option("input"), tool::required_option("output"),
        tool::flag_option("include-evidence", "Include every raw button update and subtick move in the JSON report")}},
      {"demo-input-track-worker", "failed to spawn input-track worker", "input-track worker panicked"}};
  return frame;
}

InputTrackToolOptions options_from_args(const tool::ParsedArgs& args) {
  InputTrackToolOptions o;
  o.input = std::string(args.value("input").value_or(""));
  o.output = std::string(args.value("output").value_or(""));
  o.include_evidence = args.flag("include-evidence");
  return o;
}

Status write_report_file(const std::string& input, const std::string& output, std::string_view contents) {
  // Checked here as well as in run_input_track_tool, because this function can be called on its
  // own and renaming over the input would destroy it.
  if (same_file(input, output)) {
    return Error::make(ErrorKind::Output, "refusing to write the report over the input demo " + output);
  }
  const fs::path out_path(output);
  const fs::path dir = out_path.parent_path();
  // A bare file name has no parent to create.
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error::os(ec.value()).context("failed to create " + dir.string());
  }
  // Declared before the fallible steps so that each early return below runs its destructor.
  TempReport temp;
  VANTORA_TRY(with_context(temp.create(out_path), [&] { return "failed to create " + output; }));
  VANTORA_TRY(with_context(temp.write_all(contents), [&] { return "failed to write " + output; }));
  // Closing comes before the move because close can still report a write error, and the existing
  // output must not be replaced in that case.
  VANTORA_TRY(with_context(temp.close(), [&] { return "failed to flush " + output; }));
  VANTORA_TRY(with_context(temp.move_to(out_path), [&] { return "failed to move the report into place at " + output; }));
  return ok();
}

std::string input_track_summary(const InputTrackReport& r, std::string_view output) {
  // Tracks are counted by list size, while changes and samples are summed over the slots: tracks
  // with 4 and 6 changes print as tracks=2 changes=10.
  uint64_t changes = 0, samples = 0;
  for (const EncodedTrack& t : r.tracks) changes += t.changes;
  for (const EncodedMouseTrack& t : r.mouse_tracks) samples += t.samples;
  char elapsed[64];
  std::snprintf(elapsed, sizeof elapsed, "%.3f", r.elapsed_seconds);
  const InputCounters& n = r.counters;
  std::string s;
  s += "report=" + std::string(output) + "\n";
  s += "elapsed_seconds=" + std::string(elapsed) + "\n";
  s += "commands=" + std::to_string(n.commands) + " button_updates=" + std::to_string(n.button_updates) +
       " subtick_steps=" + std::to_string(n.subtick_steps) +
       " weaponselect_requests=" + std::to_string(r.weaponselect_requests.size()) +
       " decode_errors=" + std::to_string(n.decode_errors()) + "\n";
  s += "tracks=" + std::to_string(r.tracks.size()) + " changes=" + std::to_string(changes) +
       " observed_mask=" + r.observed_mask_hex + "\n";
  s += "mouse_updates=" + std::to_string(n.mouse_updates) +
       " mouse_nonzero_commands=" + std::to_string(n.mouse_nonzero_commands) +
       " mouse_tracks=" + std::to_string(r.mouse_tracks.size()) + " mouse_samples=" + std::to_string(samples) + "\n";
  return s;
}

Status run_input_track_tool(const InputTrackToolOptions& options, std::ostream& out) {
  // Checked before the extraction too, so a refused run costs no parse.
  if (same_file(options.input, options.output)) {
    return Error::make(ErrorKind::Output, "refusing to write the report over the input demo " + options.output);
  }
  VANTORA_ASSIGN_OR_RETURN(InputTrackReport report, extract_input_report(options.input, options.include_evidence));
  // The evidence flag also selects the layout: a report with evidence is indented, one without is
  // compact.
  const std::string json = report_json(report, options.include_evidence);
  VANTORA_TRY(write_report_file(options.input, options.output, json));
  out << input_track_summary(report, options.output) << std::flush;
  return ok();
}

}  // namespace dezi::input_command
