/*
 * Turns one demo into a renamed copy that appears under its final name only after it has been
 * checked. The aliases and paths are validated first, then the demo is streamed through
 * AliasRewriter into a temporary file next to the checks that follow: each alias must have been
 * met, and the layout and metadata must still match the input. An error at any step returns early
 * and the target is not committed.
 */
#include "dezi_zizozude_verizure/player_aliases/alias_workflow.h"

#include <memory>
#include <system_error>

#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"

namespace dezi::player_aliases {
namespace fs = std::filesystem;

namespace {

// Resolves symlinks and relative parts, and fails if the input does not exist, so the later
// comparison with the target works on real paths.
Result<fs::path> canonical_input(const fs::path& input) {
  std::error_code ec;
  fs::path p = fs::canonical(input, ec);
  if (ec) return Error::os(ec.value());
  return p;
}

// Streams the input through the writer into the temporary file and returns the report.
Result<AliasReport> run_rewrite(const fs::path& input, workflow::OutputFile file, AliasMap aliases) {
  VANTORA_ASSIGN_OR_RETURN(auto source, from_tessel(tessel::stream::FileSource::open(input.string())));
  // release() hands the descriptor to the sink, which is closed explicitly below.
  auto sink = std::make_unique<tessel::stream::BufferedSink>(tessel::stream::FileSink::from_fd(file.release()));
  VANTORA_ASSIGN_OR_RETURN(auto writer,
                        from_tessel(tessel::parser::demo::writer::DemoWriter::from_reader(std::move(source),
                                                                                          std::move(sink))));
  // The handle is kept because the report is read through it after the writer has been taken
  // apart.
  auto rewriter = writer.add_rewriter(AliasRewriter(std::move(aliases)));
  VANTORA_TRY(from_tessel(writer.run()));
  // Release the writer: push the buffer into the file and close it, reporting late errors.
  auto parts = std::move(writer).into_parts();
  // The cast holds because the sink passed in above was a BufferedSink, and its inner sink a
  // FileSink.
  auto* buffered = static_cast<tessel::stream::BufferedSink*>(parts.second.get());
  VANTORA_ASSIGN_OR_RETURN(auto inner, from_tessel(buffered->into_inner()));
  VANTORA_TRY(from_tessel(static_cast<tessel::stream::FileSink&>(*inner).close()));
  return rewriter->borrow()->report();
}

}  // namespace

// Two ids come out as {"1", "2"}, an empty set as {}.
std::string debug_id_set(const std::set<std::string>& ids) {
  std::string out = "{";
  bool first = true;
  for (const std::string& id : ids) {
    if (!first) out += ", ";
    first = false;
    out += text::debug_quoted(id);
  }
  out += '}';
  return out;
}

Result<AliasReport> rewrite_player_aliases(const fs::path& input, const fs::path& output, const RawAliasMap& raw) {
  VANTORA_ASSIGN_OR_RETURN(AliasMap aliases, validate_alias_map(raw));
  VANTORA_ASSIGN_OR_RETURN(const fs::path source, canonical_input(input));
  VANTORA_ASSIGN_OR_RETURN(const fs::path target, workflow::resolve_new_output(output));
  if (source == target) return Error::make(ErrorKind::Output, "input demo cannot be overwritten");
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout input_layout, header::validate_demo_layout(source));

  // Collected as decimal text to match report.players, and before aliases is moved into the
  // rewrite.
  std::set<std::string> expected;
  for (const auto& [steam_id, nickname] : aliases) expected.insert(std::to_string(steam_id));

  VANTORA_ASSIGN_OR_RETURN(workflow::TempArtifact::Created temp, workflow::TempArtifact::create(target, "aliases"));
  // From here on `temp.artifact` deletes the temporary file on every early return.
  VANTORA_ASSIGN_OR_RETURN(AliasReport report, run_rewrite(source, std::move(temp.file), std::move(aliases)));

  // Only controllers add players, so an alias seen just in userinfo or events still counts as
  // missing.
  if (report.players != expected) {
    std::set<std::string> missing;
    for (const std::string& id : expected) {
      if (!report.players.count(id)) missing.insert(id);
    }
    return Error::make(ErrorKind::Verification, "alias targets not present in demo: " + debug_id_set(missing));
  }
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout output_layout, header::validate_demo_layout(temp.artifact.path()));
  VANTORA_TRY(workflow::ensure_same_demo_metadata(input_layout.metadata, output_layout.metadata));
  // Committing comes last, after the temporary file has passed its checks.
  VANTORA_TRY(temp.artifact.commit_to(target));
  return report;
}

}  // namespace dezi::player_aliases
