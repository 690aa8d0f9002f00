/*
 * Turns checked options into a rewritten demo in one straight run: test the input, probe it, write
 * the partial file, judge the rewriter's own counters, read the file back, then move it to its
 * final name. Each step returns early on failure, and from its creation on the partial file is
 * guarded by an object whose destructor removes it. The probe's findings steer both later passes:
 * the rewriter gets the entities to suppress, and the verifier gets the entities it must meet
 * again. The report is put together from the facts of the input, the verified partial file and the
 * rewriter's counters.
 */
#include "dezi_zizozude_verizure/sky_handle/sky_handle_workflow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "dezi_zizozude_verizure/header/demo_layout.h"
#include "dezi_zizozude_verizure/sky_handle/rewrite_target_probe.h"
#include "dezi_zizozude_verizure/sky_handle/sky_handle_rewriter.h"
#include "dezi_zizozude_verizure/sky_handle/sky_handle_verifier.h"
#include "dezi_zizozude_verizure/verify/sha256_file.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/stream/writer/file_sink.h"

namespace dezi::sky_handle {

namespace fs = std::filesystem;

namespace {

// For content that is not what the options asked for; refusals about the output path use
// ErrorKind::Output instead.
Error failure(std::string message) { return Error::make(ErrorKind::Verification, std::move(message)); }

// Owns the partial file from its exclusive creation on: deletes it unless it was promoted,
// so a failed run never leaves a file that blocks the next one.
class PartialFile {
 public:
  // Construct this only after create_exclusive() has succeeded for the same path. A guard made
  // earlier would delete a file that belongs to someone else when the creation is refused.
  explicit PartialFile(fs::path path) : path_(std::move(path)) {}
  // Two guards for one path would let the first destructor delete a file the second still needs.
  // Declaring the copy operations also keeps the compiler from adding moves.
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile() {
    if (!promoted_) ::unlink(path_.c_str());  // errors from deleting are of no use to anyone
  }
  const fs::path& path() const { return path_; }
  // Call this only once the file has left the partial name; calling it before a failed move would
  // leave the file behind.
  void promoted() { promoted_ = true; }

 private:
  fs::path path_;
  bool promoted_ = false;
};

// O_EXCL makes the creation fail if the name exists, even as a symbolic link, so success proves
// that this run made the file. The caller gets a bare descriptor and has to hand it to an owner.
Result<int> create_exclusive(const fs::path& path) {
  int fd;
  // A signal can interrupt open() before anything is created, so only EINTR is tried again.
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno).context("failed to create " + path.string());
  return fd;
}

// Steps before any file is created: options, input identity, probe. Returns the probe's
// findings and the input's layout metadata.
struct CheckedInput {
  // Canonical path, used for all later reads, so a symbolic link in the given path is resolved
  // only once.
  fs::path input;
  std::string input_sha256;
  header::DemoFileMetadata metadata;
  RewriteTargets targets;
  // Entity handle to the model handle it is suppressed for, the reverse direction of the probe's
  // map.
  SuppressedEntityMap suppressed_entities;
};

// Goes from general to specific: path, digest, map name, then the probe, so the file is known to
// be the expected one before its entities are examined. Nothing is created here, so an early
// return needs no cleanup.
Result<CheckedInput> check_input(const SkyHandleOptions& o, const std::set<uint64_t>& suppressed) {
  CheckedInput c;
  std::error_code ec;
  c.input = fs::canonical(o.input, ec);
  if (ec) return Error::os(ec.value()).context("failed to resolve input " + o.input.string());
  if (!fs::is_regular_file(c.input, ec)) return failure("input is not a file: " + c.input.string());

  VANTORA_ASSIGN_OR_RETURN(c.input_sha256, sha256_file(c.input));
  if (!digest_matches(o.expected_input_sha256, c.input_sha256)) {
    return failure("input SHA-256 mismatch: expected " + o.expected_input_sha256 + ", found " + c.input_sha256);
  }
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout layout, header::validate_demo_layout(c.input));
  if (!map_matches(o.expected_map, layout.metadata.map_name)) {
    return failure(map_mismatch_message(o.expected_map, layout.metadata.map_name));
  }
  c.metadata = layout.metadata;

  VANTORA_ASSIGN_OR_RETURN(c.targets, probe_rewrite_targets(c.input, suppressed));
  // An expected count of 0 means the caller made no demand, and the number found is then not
  // compared.
  if (o.expected_active_cubemap_fog_entities != 0 &&
      o.expected_active_cubemap_fog_entities != c.targets.cubemap_fog_entities.size()) {
    return failure("active cubemap-fog entity count mismatch: expected " +
                   std::to_string(o.expected_active_cubemap_fog_entities) + ", found " +
                   std::to_string(c.targets.cubemap_fog_entities.size()));
  }
  if (o.disable_active_gradient_fog && c.targets.gradient_fog_entities.empty()) {
    return failure("no active gradient-fog entities were found");
  }
  // A full pass over the handles before the next loop builds the map, so one handle without
  // entities refuses the whole job. The message lists the observed models so the caller can pick a
  // valid one.
  for (const uint64_t handle : suppressed) {
    const auto it = c.targets.suppressed_model_entities.find(handle);
    if (it == c.targets.suppressed_model_entities.end() || it->second.empty()) {
      return failure("suppressible world-model handle " + std::to_string(handle) + " was not found; observed " +
                     debug_form(c.targets.observed_model_entities));
    }
  }
  // Ascending handles, so an entity listed under two handles keeps the larger one.
  for (const uint64_t handle : suppressed) {
    // operator[] adds no entry here, because the loop above returned unless every handle was
    // present. With entity 17 listed under handles 5 and 9, the second assignment leaves 17 -> 9.
    for (const uint32_t entity : c.targets.suppressed_model_entities[handle]) c.suppressed_entities[entity] = handle;
  }
  return c;
}

// Checks of the rewrite pass's own counters (steps 23 to 25).
Status check_rewrite_report(const SkyHandleOptions& o, const std::set<uint64_t>& suppressed,
                            const RewriteReport& report) {
  // Zero also covers a sky that already has the target material: there was nothing to change, and
  // the job is refused instead of producing a plain copy.
  if (report.fields_rewritten == 0) {
    std::string message = "no active CEnvSky m_hSkyMaterial field matched";
    if (o.source_handle) message += " source handle " + std::to_string(*o.source_handle);
    return failure(std::move(message));
  }
  if (o.disable_active_gradient_fog && report.gradient_fog_entities.empty()) {
    return failure("no active gradient-fog fields were rewritten");
  }
  // Checked for each handle, as a total over all brushes would hide one handle that matched
  // nothing.
  for (const uint64_t handle : suppressed) {
    const auto it = report.suppressed_func_brush_entities.find(handle);
    if (it == report.suppressed_func_brush_entities.end() || it->second.empty()) {
      return failure("suppressible world-model handle " + std::to_string(handle) + " was not found");
    }
  }
  return ok();
}

}  // namespace

Result<std::string> sha256_file(const fs::path& path) {
  auto digest = verify::sha256_file(path);
  // An Io error with exactly one cause is taken as the open failure and gets new text around the
  // same OS error; other errors pass through unchanged.
  if (!digest.has_value() && digest.error().kind() == ErrorKind::Io && digest.error().causes().size() == 1) {
    // The shared digest names its open failure its own way; this tool's text is fixed.
    return Error::os(digest.error().os_error()).context("failed to hash " + path.string());
  }
  return digest;
}

Result<fs::path> absolute_new_output(const fs::path& output) {
  struct stat st;
  // lstat() does not follow links, so a symbolic link whose target is missing still counts as
  // existing output.
  if (::lstat(output.c_str(), &st) == 0) {
    return Error::make(ErrorKind::Output, "refusing to overwrite existing output " + output.string());
  }
  const fs::path name = output.filename();
  // A path such as "out/" has an empty file name, and "." or ".." would name a directory.
  if (name.empty() || name == "." || name == "..") return Error::make(ErrorKind::Output, "output path needs a file name");
  fs::path dir = output.parent_path();
  // A bare name like "x.dem" has no parent part, and an empty path could be neither created nor
  // resolved.
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error::os(ec.value()).context("failed to create " + dir.string());
  // Resolving needs an existing directory, hence after the creation. The file name is joined on
  // afterwards because the file itself does not exist yet.
  const fs::path canonical = fs::canonical(dir, ec);
  if (ec) return Error::os(ec.value()).context("failed to resolve " + dir.string());
  return canonical / name;
}

// Works on the text because replace_extension() would turn "x.dem" into "x.partial". The partial
// file lands in the same directory as the output.
fs::path partial_path(const fs::path& resolved_output) { return fs::path(resolved_output.string() + ".partial"); }

Result<std::string> run_sky_handle_rewrite(const SkyHandleOptions& o) {
  // Contradictions within the options are found first, before any file is read.
  VANTORA_TRY(check_distinct_handles(o));
  VANTORA_ASSIGN_OR_RETURN(const std::set<uint64_t> suppressed, suppressed_handle_set(o.suppress_func_brush_model_handle));
  VANTORA_ASSIGN_OR_RETURN(CheckedInput checked, check_input(o, suppressed));

  VANTORA_ASSIGN_OR_RETURN(const fs::path output, absolute_new_output(o.output));
  // An output that names the existing input was already refused above. Both paths are resolved, so
  // comparing them as paths is enough here.
  if (output == checked.input) return Error::make(ErrorKind::Output, "input demo cannot be overwritten in place");
  const fs::path partial_name = partial_path(output);
  struct stat st;
  // Gives a clear message for the usual case. A file that appears after this test is still caught
  // by the exclusive creation.
  if (::lstat(partial_name.c_str(), &st) == 0) {
    return Error::make(ErrorKind::Output, "partial output already exists: " + partial_name.string());
  }

  VANTORA_ASSIGN_OR_RETURN(const int input_fd, open_for_reading(checked.input));
  VANTORA_ASSIGN_OR_RETURN(auto source, from_tessel(tessel::stream::FileSource::from_fd(input_fd)));
  VANTORA_ASSIGN_OR_RETURN(const int partial_fd, create_exclusive(partial_name));
  // Declared before `sink`, so on an early return the sink is destroyed first and the name is
  // deleted after it.
  PartialFile partial(partial_name);
  std::unique_ptr<tessel::stream::ByteSink> sink = tessel::stream::FileSink::from_fd(partial_fd);

  RewriteReport report;
  {
    VANTORA_ASSIGN_OR_RETURN(auto writer, from_tessel(tessel::parser::demo::writer::DemoWriter::from_reader(
                                           std::move(source), std::move(sink))));
    auto rewriter = writer.add_rewriter(SkyHandleRewriter(
        {o.source_handle, o.target_handle, o.expected_active_cubemap_fog_entities, checked.suppressed_entities,
         o.disable_active_gradient_fog}));
    VANTORA_TRY(from_tessel(writer.run()));
    // The sink was moved into the writer, so the writer has to be taken apart to get it back for
    // the flush.
    auto parts = std::move(writer).into_parts();
    sink = std::move(parts.second);
    VANTORA_TRY(from_tessel(sink->flush()));  // the file sink's flush forces the data to disk
    // Copied out while the rewriter handle is still in scope; the checks and the report need it
    // later.
    report = rewriter->borrow()->report();
  }

  // Comes before the file is read again, since these counters can refuse the job without another
  // parse.
  VANTORA_TRY(check_rewrite_report(o, suppressed, report));
  VANTORA_ASSIGN_OR_RETURN(const header::DemoLayout written, header::validate_demo_layout(partial.path()));
  if (written.metadata != checked.metadata) return failure("rewritten demo header metadata differs from the input");

  VerifySettings verify{o.source_handle, o.target_handle, o.expected_active_cubemap_fog_entities,
                        checked.targets.cubemap_fog_entities, o.disable_active_gradient_fog, {}};
  // Only the entity handles are needed: the verifier checks that the model is blank, not which one
  // it was.
  for (const auto& [entity, model] : checked.suppressed_entities) verify.suppressed_entities.insert(entity);
  // Passes a copy, because the same settings are needed again for the check that follows.
  VANTORA_ASSIGN_OR_RETURN(const VerifyCounts counts, verify_handles(partial.path(), verify));
  VANTORA_TRY(check_verification(verify, counts));

  ReportFacts facts;
  facts.input = checked.input.string();
  facts.input_sha256 = checked.input_sha256;
  facts.output = output.string();
  // Hashed under the partial name but reported with the output name, so digest and size are known
  // before the move and a failure here leaves no output.
  VANTORA_ASSIGN_OR_RETURN(facts.output_sha256, sha256_file(partial.path()));
  std::error_code ec;
  facts.output_bytes = fs::file_size(partial.path(), ec);
  if (ec) return Error::os(ec.value());
  facts.verified_source_states = counts.source_states;
  facts.verified_target_states = counts.target_states;
  facts.verified_other_states = counts.other_states;
  facts.cubemap_fog_entities_seen = counts.cubemap_fog_entities_seen.size();

  // Never replaces a file that appeared at the output name while we worked.
  if (const int err = workflow::detail::move_no_replace(partial.path().c_str(), output.c_str(), true); err != 0) {
    return Error::os(err).context("failed to promote " + partial.path().string() + " to " + output.string());
  }
  // After the move the partial name no longer belongs to this run, so the guard must not delete
  // whatever may appear there.
  partial.promoted();
  return format_report(facts, report);
}

}  // namespace dezi::sky_handle
