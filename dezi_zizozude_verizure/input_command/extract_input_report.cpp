/*
 * Runs one demo through the demo writer with the extractor attached, then turns what the extractor
 * collected into a report. Each step returns early on failure, so a report is built only after a
 * complete run. The recording must be taken after `run()`, because `finish()` also closes the last
 * tick.
 */
#include "dezi_zizozude_verizure/input_command/extract_input_report.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "dezi_zizozude_verizure/input_command/input_command_extractor.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"

namespace dezi::input_command {

Result<InputTrackReport> extract_input_report(const std::string& path, bool include_evidence) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error::os(errno).context("failed to stat " + path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error::os(errno).context("failed to open " + path);
  VANTORA_ASSIGN_OR_RETURN(auto source, from_tessel(tessel::stream::FileSource::from_fd(fd)));

  const auto start = std::chrono::steady_clock::now();
  using tessel::parser::demo::writer::DemoWriter;
  VANTORA_ASSIGN_OR_RETURN(auto writer, from_tessel(DemoWriter::from_reader(
                                          std::move(source), std::make_unique<tessel::stream::NullSeekWriter>())));
  // `extractor` is a handle of its own and stays usable after the writer has been moved into the
  // inner scope and destroyed there.
  auto extractor = writer.add_rewriter(InputCommandExtractor(include_evidence));
  VANTORA_TRY(from_tessel(writer.run()));
  { [[maybe_unused]] DemoWriter dropped = std::move(writer); }
  // finish() closes the last tick exactly once; flushing it again would replace that tick's
  // mask with one that lost the tick's presses.
  InputRecording recording = extractor->borrow_mut()->finish();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  InputTrackReport report =
      build_input_track_report(std::move(recording), path, static_cast<uint64_t>(st.st_size), elapsed);
  // A run can succeed without finding any button input, for example in a demo without user
  // commands; that is reported as an error rather than as an empty report.
  if (report.tracks.empty() || report.counters.button_updates == 0) {
    return Error::make(ErrorKind::Verification, std::string(kNoButtonTrackMessage));
  }
  return report;
}

}  // namespace dezi::input_command
