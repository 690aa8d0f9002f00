/*
 * Repairs a demo by streaming it through a PhaseRewriter into a temporary candidate, and commits
 * that file only after checking it. The input is hashed and its frame sequence noted first; the
 * rewriting pass then yields both the candidate and the input audit. The candidate is audited
 * again, its phase counts, frames and metadata are compared with the input, and the input is
 * hashed a second time. Each failed step returns early, before the commit.
 */
#include "dezi_zizozude_verizure/terminal_phase/terminal_phase_repair.h"

#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/json/json_writer.h"
#include "dezi_zizozude_verizure/terminal_phase/candidate_output.h"
#include "dezi_zizozude_verizure/terminal_phase/phase_rewriter.h"
#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/buffered_sink.h"

namespace dezi::terminal_phase {
namespace fs = std::filesystem;
using tessel::parser::demo::writer::DemoWriter;

namespace {

using Timeline = std::vector<std::pair<uint32_t, uint32_t>>;  // (command, tick) per frame

// Resolves symbolic links and relative parts, and fails with the system error when the input does
// not exist.
Result<fs::path> canonical_input(const fs::path& input) {
  std::error_code ec;
  fs::path p = fs::canonical(input, ec);
  if (ec) return Error::os(ec.value());
  return p;
}

Result<std::unique_ptr<tessel::stream::FileSource>> open_source(const fs::path& path) {
  return from_tessel(tessel::stream::FileSource::open(path.string()));
}

// Runs the writer with one PhaseRewriter over `demo` into `sink`; the rewriter's state after the run.
struct PhasePass {
  PhaseAudit audit;
  uint64_t rewritten = 0;
};
// Used for both the rewriting and the audit-only pass, so the two differ only in the flag and the
// sink. The audit is read after the run, once the counts are complete.
Result<PhasePass> run_phase_pass(const fs::path& demo, std::unique_ptr<tessel::stream::ByteSink> sink, bool rewrite) {
  VANTORA_ASSIGN_OR_RETURN(auto source, open_source(demo));
  VANTORA_ASSIGN_OR_RETURN(DemoWriter writer, from_tessel(DemoWriter::from_reader(std::move(source), std::move(sink))));
  auto rewriter = writer.add_rewriter(PhaseRewriter(rewrite));
  VANTORA_TRY(from_tessel(writer.run()));
  // Release the writer; whatever the sink still buffers is pushed down before it goes.
  auto parts = std::move(writer).into_parts();
  // Flushing explicitly lets a late write error reach the caller as a failed Result; a destructor
  // could not return it.
  VANTORA_TRY(from_tessel(parts.second->flush()));
  parts.second.reset();
  return PhasePass{rewriter->borrow()->audit(), rewriter->borrow()->rewritten()};
}

Error verification(const char* message) { return Error::make(ErrorKind::Verification, message); }

}  // namespace

Result<PhaseAudit> audit(const fs::path& demo) {
  VANTORA_ASSIGN_OR_RETURN(PhasePass pass, run_phase_pass(demo, std::make_unique<CountingSink>(), false));
  return std::move(pass.audit);
}

Result<TerminalPhaseReport> repair_terminal_phase(const fs::path& input, const fs::path& output) {
  VANTORA_ASSIGN_OR_RETURN(const fs::path source, canonical_input(input));
  VANTORA_ASSIGN_OR_RETURN(const fs::path target, workflow::resolve_new_output(output));
  // Both paths are resolved by now, so this compares locations and not spellings.
  if (source == target) return Error::make(ErrorKind::Output, "source demo must not be overwritten");

  TerminalPhaseReport report;
  VANTORA_ASSIGN_OR_RETURN(report.input_sha256, verify::sha256_file(source));
  // Keeps the command and tick of each input frame, in file order, to compare with the candidate
  // later.
  Timeline timeline;
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout input_layout,
                        header::validate_frames(source, [&](uint32_t command, uint32_t tick) {
                          timeline.emplace_back(command, tick);
                        }));

  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<Candidate> candidate, Candidate::open(source, target));
  auto sink = std::make_unique<tessel::stream::BufferedSink>(std::make_unique<CandidateSink>(*candidate),
                                                             tessel::stream::BufferedSink::kDefaultCapacity);
  VANTORA_ASSIGN_OR_RETURN(const PhasePass pass, run_phase_pass(source, std::move(sink), true));
  report.input = pass.audit;
  // Stops on an unsupported encoding or on a terminal phase without an earlier live one, before
  // anything is committed.
  VANTORA_TRY(report.input.validate());

  // The report keeps changed as false and output_sha256 unset, and repeats the input audit as the
  // output audit.
  if (report.input.terminal_fields == 0) {
    // Nothing to repair: `candidate` drops any temporary file it may have made.
    report.output = report.input;
    return report;
  }
  // Each audited terminal field must have been replaced exactly once.
  if (pass.rewritten != report.input.terminal_fields) {
    return verification("terminal phase rewrite count differs from input audit");
  }
  if (!candidate->diverged()) return verification("terminal phase rewrite produced no changes");
  VANTORA_TRY(candidate->close_output());
  const fs::path temp = candidate->artifact()->path();

  // Reads the candidate back from disk, so the check covers the bytes written and not the
  // rewriter's own counters.
  VANTORA_ASSIGN_OR_RETURN(report.output, audit(temp));
  if (report.output.terminal_fields != 0 || report.output.invalid_fields != 0 ||
      report.output.fields_seen != report.input.fields_seen) {
    return verification("terminal phase verification failed");
  }
  // Moves the terminal count onto the live one: {0:1, 3:2, 5:1} must become {0:1, 3:3}. Comparing
  // whole maps also catches a change to another phase.
  std::map<int32_t, uint64_t> expected_values = report.input.values;
  expected_values.erase(kTerminalPhase);
  expected_values[kLivePhase] += report.input.terminal_fields;

  size_t next = 0;
  bool mismatch = false;
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout output_layout,
                        header::validate_frames(temp, [&](uint32_t command, uint32_t tick) {
                          // The bounds test comes first so that a surplus frame counts as a
                          // mismatch instead of reading past the end. Missing frames show up
                          // below, when next is smaller than the timeline size.
                          if (next >= timeline.size() || timeline[next] != std::make_pair(command, tick)) {
                            mismatch = true;
                          }
                          ++next;
                        }));
  if (report.output.values != expected_values || mismatch || next != timeline.size()) {
    return verification("rewrite changed other phase values or the outer demo timeline");
  }
  VANTORA_TRY(workflow::ensure_same_demo_metadata(input_layout.metadata, output_layout.metadata));
  // The source was read several times, so the comparisons hold only if its content stayed the same
  // throughout.
  VANTORA_ASSIGN_OR_RETURN(const std::string input_again, verify::sha256_file(source));
  if (input_again != report.input_sha256) return verification("source demo changed during terminal phase rewrite");
  VANTORA_ASSIGN_OR_RETURN(report.output_sha256, verify::sha256_file(temp));
  // Last step that can fail; changed and rewritten_fields are set only once the target is in
  // place.
  VANTORA_TRY(candidate->artifact()->commit_to(target));
  report.changed = true;
  report.rewritten_fields = report.input.terminal_fields;
  return report;
}

// Keys appear in the order of these calls. An unset output_sha256 is written as null.
std::string terminal_phase_report_json(const TerminalPhaseReport& report) {
  std::string out;
  json::JsonWriter w(out);
  w.begin_object();
  w.field("schema_version", report.schema_version);
  w.field("changed", report.changed);
  w.field("input_sha256", report.input_sha256);
  w.field("output_sha256", report.output_sha256);
  w.field("replacement_phase", report.replacement_phase);
  w.key("input");
  write_phase_audit(w, report.input);
  w.key("output");
  write_phase_audit(w, report.output);
  w.field("rewritten_fields", report.rewritten_fields);
  w.end_object();
  return out;
}

}  // namespace dezi::terminal_phase
