// The library's entry points for cosmetic rewriting: the atomic rewrite (resolve, rewrite
// into a temporary file, verify, promote) and the check of an existing original/rewritten pair.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/rewrite/cosmetic_rewriter.h"
#include "dezi_zizozude_verizure/verify/capture_verification.h"
#include "dezi_zizozude_verizure/verify/independent_verification.h"

namespace dezi::workflow {

struct RewriteOptions {
  std::filesystem::path input;
  std::filesystem::path output;  // must not exist
  std::filesystem::path config;
  std::optional<std::filesystem::path> kestrix_python;
  bool skip_independent_parser = false;
  bool deep_verify = false;
  // How long the independent interpreter may run before it is stopped and the step fails.
  std::chrono::milliseconds independent_timeout = verify::kIndependentTimeout;
};

struct AtomicRewriteReport {
  std::filesystem::path output;
  std::string output_sha256;
  header::DemoLayout output_layout;
  rewrite::ReplacementPassReport rewrite;
  std::optional<verify::CaptureVerification> verification;
  std::string independent_summary;
};

struct PairVerifyOptions {
  std::filesystem::path original;
  std::filesystem::path rewritten;
  std::filesystem::path config;
  std::filesystem::path kestrix_python;
  std::optional<std::string> expected_sha256;
  std::chrono::milliseconds independent_timeout = verify::kIndependentTimeout;
};

struct PairVerificationReport {
  std::string rewritten_sha256;
  std::string independent_summary;
  header::DemoLayout rewritten_layout;
  verify::CaptureVerification verification;
};

inline constexpr const char* kSkippedSummary = "skipped by explicit --skip-independent-parser";

// Progress lines ("[k/N] ...") go to `progress`, one flushed line each; standard error by
// default. The output name exists only when every step passed; no temporary file survives.
Result<AtomicRewriteReport> rewrite_demo_atomically(RewriteOptions options, std::ostream& progress);
Result<AtomicRewriteReport> rewrite_demo_atomically(RewriteOptions options);

// Writes nothing; a failure leaves both files as they were.
Result<PairVerificationReport> verify_demo_pair(PairVerifyOptions options, std::ostream& progress);
Result<PairVerificationReport> verify_demo_pair(PairVerifyOptions options);

// A duration with one decimal in the largest of s, ms, µs, ns that keeps it at least 1:
// "1.5s", "812.3ms", "0.0ns" for zero.
std::string format_duration(std::chrono::nanoseconds elapsed);

}  // namespace dezi::workflow
