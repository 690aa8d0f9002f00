/*
 * Streams an input demo through a DemoWriter that carries a CosmeticRewriter, then judges the pass
 * by what the rewriter recorded. The writer runs to its end and the sink is closed before any
 * verdict, so a failing verdict comes after output bytes were written. Recorded field errors are
 * checked first, then each rule's resolved handles against the handles really replaced; a report
 * is built only when both checks pass.
 */
#include "dezi_zizozude_verizure/rewrite/rewrite_pass.h"

#include "dezi_zizozude_verizure/text/unicode_text.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"

namespace dezi::rewrite {

using tessel::parser::demo::writer::DemoWriter;

Result<ReplacementPassReport> run_rewrite_pass(const std::filesystem::path& input, workflow::OutputFile output,
                                               std::shared_ptr<const config::ValidatedConfig> config,
                                               std::shared_ptr<const verify::ResolvedTargets> targets) {
  auto source = tessel::stream::FileSource::open(input.string());
  if (!source.has_value()) return Error(std::move(source).error()).context("failed to open input demo " + input.string());
  // The descriptor leaves output only after the input has opened; when that open fails, output
  // still holds it.
  auto sink = std::make_unique<tessel::stream::BufferedSink>(tessel::stream::FileSink::from_fd(output.release()));
  VANTORA_ASSIGN_OR_RETURN(auto writer, from_tessel(DemoWriter::from_reader(std::move(source).value(), std::move(sink))));
  auto cell = writer.add_rewriter(CosmeticRewriter(config, targets));
  VANTORA_TRY(from_tessel(writer.run()));
  {
    // Push the buffer into the file and close it, so a late write error is not lost.
    auto parts = std::move(writer).into_parts();
    // Both static_casts rely on the sink chain built above, a BufferedSink around a FileSink. They
    // are unchecked, so a change to that chain must change them too.
    auto* buffered = static_cast<tessel::stream::BufferedSink*>(parts.second.get());
    VANTORA_ASSIGN_OR_RETURN(auto inner, from_tessel(buffered->into_inner()));
    VANTORA_TRY(from_tessel(static_cast<tessel::stream::FileSink&>(*inner).close()));
  }

  const CosmeticRewriter& rewriter = *cell->borrow();
  if (!rewriter.errors().empty()) {
    std::string message = "cosmetic rewrite failed:\n";
    bool first = true;
    for (const std::string& e : rewriter.errors()) {
      if (!first) message += '\n';
      first = false;
      message += e;
    }
    return Error::make(ErrorKind::Verification, std::move(message));
  }
  const auto& rules = config->rules();
  for (size_t r = 0; r < rules.size(); ++r) {
    std::set<uint32_t> missing;
    // Position r links config rule, resolved handles and replacements, so all three must keep the
    // same order. With handles {A, B} resolved and only A replaced, missing becomes {B} and the
    // pass fails on this rule without looking at later ones.
    for (uint32_t h : targets->rule_handles[r]) {
      if (!rewriter.replacements()[r].handles.contains(h)) missing.insert(h);
    }
    if (!missing.empty()) {
      return Error::make(ErrorKind::Verification, "rule " + text::debug_quoted(rules[r].id) +
                                                      " did not rewrite resolved handles " +
                                                      verify::debug_handle_set(missing));
    }
  }
  ReplacementPassReport report{rewriter.replacements(), rewriter.replaced_fields(), std::nullopt};
  if (config->has_materialization()) {
    report.materialization = MaterializationReport{rewriter.materializations(), rewriter.materialized_fields_count()};
  }
  return report;
}

}  // namespace dezi::rewrite
