/*
 * Runs one demo through the parser and saves what a Targets observer logged as a JSON file. The
 * arguments become options, the range and output name are checked, and only then is the input
 * opened. Rows are read once the parser has reached the end of the demo. They become one string in
 * memory, which goes to a temporary file that is closed before it is committed to the output name.
 */
#include "dezi_zizozude_verizure/target_report/target_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <string>

#include "dezi_zizozude_verizure/target_report/targets.h"
#include "dezi_zizozude_verizure/workflow/atomic_output.h"
#include "tessel/parser/parser.h"

namespace dezi::target_report {

const tool::ToolFrame& plenko_frame() {
  static const tool::ToolFrame frame{
      {"dezi-zizozude-verizure",
       std::nullopt,
       {tool::required_option("input"), tool::required_option("output"),
        tool::with_max(tool::required_option("start", tool::ValueKind::Unsigned), std::numeric_limits<uint32_t>::max()),
        tool::with_max(tool::required_option("end", tool::ValueKind::Unsigned), std::numeric_limits<uint32_t>::max())}},
      {std::nullopt, std::nullopt, "target reader panicked"}};
  return frame;
}

TargetReportOptions options_from_args(const tool::ParsedArgs& args) {
  TargetReportOptions o;
  o.input = std::string(args.value("input").value_or(""));
  o.output = std::string(args.value("output").value_or(""));
  // For arguments parsed with plenko_frame these casts lose nothing, since that frame caps both
  // options at the uint32_t maximum.
  o.start = static_cast<uint32_t>(args.unsigned_value("start").value_or(0));
  o.end = static_cast<uint32_t>(args.unsigned_value("end").value_or(0));
  return o;
}

Status run_target_report(const TargetReportOptions& o) {
  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link at the output name counts as
  // existing.
  if (o.end < o.start || ::lstat(o.output.c_str(), &st) == 0) {
    return Error::make(ErrorKind::Output, "invalid range or output already exists");
  }
  int fd;
  do {
    fd = ::open(o.input.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Error::os(errno);
  VANTORA_ASSIGN_OR_RETURN(auto source, from_tessel(tessel::stream::FileSource::from_fd(fd)));
  VANTORA_ASSIGN_OR_RETURN(auto parser, from_tessel(tessel::parser::Parser::from_reader(std::move(source))));
  auto targets = parser.add_observer(Targets(o.start, o.end));
  VANTORA_TRY(from_tessel(parser.run_to_end()));

  std::string json;
  {
    auto t = targets->borrow();
    // An empty optional differs from any number, so a range in which no tick ended fails here too.
    if (t->first_tick() != o.start || t->last_tick() != o.end) {
      return Error::make(ErrorKind::Verification, "requested ticks absent from demo");
    }
    json = report_json(o.start, o.end, t->rows());
  }
  VANTORA_ASSIGN_OR_RETURN(auto created, workflow::TempArtifact::create(o.output, "plenko"));
  VANTORA_TRY(created.file.write_all(json));
  // Closing first lets a late write error surface while the output name is still untouched.
  VANTORA_TRY(created.file.close());
  return created.artifact.commit_to(o.output);
}

}  // namespace dezi::target_report
