/*
 * Runs the two long demo jobs: rewriting a demo into a new file, and checking an already rewritten
 * demo against its original. Both load the configuration, validate headers, capture the original
 * and resolve the configured targets from that capture, which later serves as the baseline for
 * comparison. The rewrite works on a temporary file beside the output, and the final name appears
 * only after the requested checks and the hash have succeeded. The first error ends either job and
 * is returned to the caller, while progress lines go to a stream the caller may choose.
 */
#include "dezi_zizozude_verizure/workflow/cosmetic_workflow.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <memory>
#include <system_error>

#include "dezi_zizozude_verizure/config/validated_config.h"
#include "dezi_zizozude_verizure/rewrite/rewrite_pass.h"
#include "dezi_zizozude_verizure/verify/cosmetic_capture.h"
#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "dezi_zizozude_verizure/verify/target_resolution.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"

namespace dezi::workflow {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

Error plain(ErrorKind kind, std::string message) { return Error::make(kind, std::move(message)); }

// Flushed line by line, so a step is announced before its long work starts even when the stream is
// buffered.
void line(std::ostream& out, const std::string& text) {
  out << text << '\n';
  out.flush();
}

std::string step(int k, int n) { return "[" + std::to_string(k) + "/" + std::to_string(n) + "] "; }

std::string since(Clock::time_point start) { return format_duration(Clock::now() - start); }

// Fails when the path does not exist. The path is appended directly to the context, so the context
// text has to end with a space.
Result<fs::path> canonical(const fs::path& path, const std::string& context) {
  std::error_code ec;
  fs::path p = fs::canonical(path, ec);
  if (ec) return Error::os(ec.value()).context(context + path.string());
  return p;
}

// The ASCII-lowercased text with surrounding white space removed.
std::string normalized_digest(std::string_view text) {
  // The range b to e is half open: " AB12\n" gives b = 1 and e = 5, hence "ab12". Text of nothing
  // but white space ends with b equal to e and yields an empty string. The casts matter because
  // the character functions are undefined for negative values.
  size_t b = 0;
  size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  std::string out(text.substr(b, e - b));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Takes the largest unit that gives at least 1, with one decimal: 1500000 ns becomes "1.5ms".
// Negative input counts as zero and gives "0.0ns". The unit is chosen before rounding, so 999999
// ns prints as "1000.0µs".
std::string format_duration(std::chrono::nanoseconds elapsed) {
  const double ns = static_cast<double>(elapsed.count() < 0 ? 0 : elapsed.count());
  const char* unit = "ns";
  double value = ns;
  if (ns >= 1e9) {
    value = ns / 1e9;
    unit = "s";
  } else if (ns >= 1e6) {
    value = ns / 1e6;
    unit = "ms";
  } else if (ns >= 1e3) {
    value = ns / 1e3;
    unit = "µs";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f%s", value, unit);
  return buffer;
}

Result<AtomicRewriteReport> rewrite_demo_atomically(RewriteOptions options) {
  return rewrite_demo_atomically(std::move(options), std::cerr);
}

// Cheap checks of options and paths come first, then the configuration and header, then the passes
// over the demo. Nothing is created on disk until the targets have been resolved.
Result<AtomicRewriteReport> rewrite_demo_atomically(RewriteOptions options, std::ostream& progress) {
  // Together with the next check this demands exactly one of the two options, so independent
  // validation is never left out silently.
  if (!options.kestrix_python && !options.skip_independent_parser) {
    return plain(ErrorKind::Config,
                 "rewrite requires --kestrix-python for independent validation, or the explicit "
                 "--skip-independent-parser escape hatch");
  }
  if (options.kestrix_python && options.skip_independent_parser) {
    return plain(ErrorKind::Config, "--kestrix-python and --skip-independent-parser are mutually exclusive");
  }
  VANTORA_ASSIGN_OR_RETURN(const fs::path input, canonical(options.input, "failed to resolve input "));
  std::error_code ec;
  // canonical() has already followed links, so a link to a regular file is accepted and a
  // directory is refused.
  if (!fs::is_regular_file(input, ec)) return plain(ErrorKind::Output, "input is not a file: " + input.string());
  // An existing output that is the input under another spelling gets the in-place message,
  // not the generic "exists" one.
  if (fs::equivalent(options.output, input, ec) && !ec) {
    // equivalent() compares file identity, so a hard link to the input is caught here as well.
    return plain(ErrorKind::Output, "input demo cannot be overwritten in place");
  }
  VANTORA_ASSIGN_OR_RETURN(const fs::path output, resolve_new_output(options.output));
  if (output == input) return plain(ErrorKind::Output, "input demo cannot be overwritten in place");

  VANTORA_ASSIGN_OR_RETURN(config::ValidatedConfig loaded, config::ValidatedConfig::load(options.config));
  // Shared because the rewrite pass receives the configuration too, while this function still
  // needs it for deep verification afterwards.
  auto config = std::make_shared<const config::ValidatedConfig>(std::move(loaded));
  // The layout is kept for two later uses: validating the configuration against the input and
  // comparing header metadata after the rewrite.
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout input_layout, header::validate_demo_header(input));

  // With deep verification the steps are targets, rewrite, deep check, independent check and
  // promotion. Without it the independent check moves up to step 3 of 4.
  const int n = options.deep_verify ? 5 : 4;
  auto start = Clock::now();
  line(progress, step(1, n) + "resolving rewrite targets");
  VANTORA_ASSIGN_OR_RETURN(verify::DemoCapture input_capture, verify::collect_demo(input, *config));
  VANTORA_ASSIGN_OR_RETURN(verify::ResolvedTargets resolved,
                        verify::validate_config_against_input(*config, input_capture, input_layout));
  auto targets = std::make_shared<const verify::ResolvedTargets>(std::move(resolved));
  line(progress, step(1, n) + "target resolution complete in " + since(start));

  start = Clock::now();
  line(progress, step(2, n) + "rewriting existing and materialized entity fields");
  // Created from the resolved output, so the temporary file lies in the same directory and the
  // final move stays within one file system. The two halves then part: the open file moves into
  // the rewrite pass, while the guard stays here until the commit.
  VANTORA_ASSIGN_OR_RETURN(TempArtifact::Created temp, TempArtifact::create(output, "rewrite"));
  // From here on every early return drops `temp.artifact`, which deletes the temporary file.
  VANTORA_ASSIGN_OR_RETURN(rewrite::ReplacementPassReport pass,
                        rewrite::run_rewrite_pass(input, std::move(temp.file), config, targets));
  line(progress, step(2, n) + "rewrite pass complete in " + since(start));

  // Reads the header back from the written file, so the comparison is with what is on disk and not
  // with what the pass reports.
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout output_layout, header::validate_demo_header(temp.artifact.path()));
  VANTORA_TRY(ensure_same_demo_metadata(input_layout.metadata, output_layout.metadata));

  AtomicRewriteReport report;
  int k = 3;
  if (options.deep_verify) {
    start = Clock::now();
    line(progress, step(3, n) + "running deep tessel snapshot verification");
    // Captured with the same function and configuration as the input, which makes the two captures
    // comparable.
    VANTORA_ASSIGN_OR_RETURN(verify::DemoCapture rewritten, verify::collect_demo(temp.artifact.path(), *config));
    VANTORA_ASSIGN_OR_RETURN(report.verification, verify::verify_captures(input_capture, rewritten, *config, *targets));
    line(progress, step(3, n) + "deep verification complete in " + since(start));
    k = 4;
  }

  start = Clock::now();
  line(progress, step(k, n) + "running independent parser validation");
  if (options.kestrix_python) {
    VANTORA_ASSIGN_OR_RETURN(report.independent_summary,
                          verify::run_independent_kestrix(*options.kestrix_python, temp.artifact.path(),
                                                          options.independent_timeout));
  } else {
    // Records the skip in the report. The step still prints its lines, so the numbering has no
    // gap.
    report.independent_summary = kSkippedSummary;
  }
  line(progress, step(k, n) + "independent validation complete in " + since(start));

  line(progress, step(n, n) + "hashing and atomically promoting output");
  // Hashed before the move, so a failed hash still drops the temporary file and leaves no output
  // behind.
  VANTORA_ASSIGN_OR_RETURN(report.output_sha256, verify::sha256_file(temp.artifact.path()));
  // The last step that can return an error; the report fields below are filled only once the
  // output has its final name.
  VANTORA_TRY(temp.artifact.commit_to(output));
  report.output = output;
  report.output_layout = output_layout;
  report.rewrite = std::move(pass);
  return report;
}

Result<PairVerificationReport> verify_demo_pair(PairVerifyOptions options) {
  return verify_demo_pair(std::move(options), std::cerr);
}

// Creates no output, and the independent parser is not optional here. Headers and metadata are
// compared before either demo is captured, so a mismatched pair fails early.
Result<PairVerificationReport> verify_demo_pair(PairVerifyOptions options, std::ostream& progress) {
  VANTORA_ASSIGN_OR_RETURN(const fs::path original, canonical(options.original, "failed to resolve original demo "));
  VANTORA_ASSIGN_OR_RETURN(const fs::path rewritten, canonical(options.rewritten, "failed to resolve rewritten demo "));
  // Both paths are canonical, so a symbolic link to the original counts as the same file.
  if (original == rewritten) {
    return plain(ErrorKind::Output, "original and rewritten demos must be different files");
  }
  VANTORA_ASSIGN_OR_RETURN(const config::ValidatedConfig config, config::ValidatedConfig::load(options.config));
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout original_layout, header::validate_demo_layout(original));
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout rewritten_layout, header::validate_demo_layout(rewritten));
  VANTORA_TRY(ensure_same_demo_metadata(original_layout.metadata, rewritten_layout.metadata));

  line(progress, "[1/3] parsing original demo");
  VANTORA_ASSIGN_OR_RETURN(const verify::DemoCapture before, verify::collect_demo(original, config));
  // Targets come from the original alone; the rewritten demo is then judged against them.
  VANTORA_ASSIGN_OR_RETURN(const verify::ResolvedTargets targets,
                        verify::validate_config_against_input(config, before, original_layout));
  line(progress, "[2/3] parsing and comparing rewritten demo");
  VANTORA_ASSIGN_OR_RETURN(const verify::DemoCapture after, verify::collect_demo(rewritten, config));
  PairVerificationReport report;
  VANTORA_ASSIGN_OR_RETURN(report.verification, verify::verify_captures(before, after, config, targets));
  line(progress, "[3/3] running independent kestrix validation");
  VANTORA_ASSIGN_OR_RETURN(report.independent_summary,
                        verify::run_independent_kestrix(options.kestrix_python, rewritten, options.independent_timeout));
  VANTORA_ASSIGN_OR_RETURN(report.rewritten_sha256, verify::sha256_file(rewritten));
  // Only the expected digest is normalized, so upper case or a trailing newline in it does not
  // matter. The message below quotes it as it was given. Coming last, a mismatch is reported only
  // for a pair that passed the other checks.
  if (options.expected_sha256 && normalized_digest(*options.expected_sha256) != report.rewritten_sha256) {
    return plain(ErrorKind::Verification,
                 "SHA-256 mismatch: expected " + *options.expected_sha256 + ", got " + report.rewritten_sha256);
  }
  report.rewritten_layout = rewritten_layout;
  return report;
}

}  // namespace dezi::workflow
