/*
 * Checks a hex payload, places it in a link template and hands the resulting launch request to a
 * runner. A bad payload, a launch that yields no exit status and an unsuccessful exit each get
 * their own error text. The runner is a parameter, so callers can replace the real process launch.
 */
#include "corvane/commands/cs2_inspect.h"

#include "corvane/platform/protocol_handler.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::commands {

std::optional<std::string> inspect_link(std::string_view hex) {
  std::string_view payload = trim(hex);
  // Sizes count after trimming, so surrounding whitespace neither helps nor hurts.
  if (payload.size() < 12 || payload.size() > 8192 || payload.size() % 2 != 0) return std::nullopt;
  for (char c : payload) {
    bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!digit) return std::nullopt;
  }
  return fill(texts::kInspectLinkTemplate, {payload});
}

Result<platform::ExitStatus> run_and_wait(const platform::SpawnSpec& spec) {
  auto child = platform::spawn(spec);
  if (!child) return child.error();
  return child->wait();
}

Status launch_cs2_inspect(std::string_view hex, const Runner& run) {
  auto link = inspect_link(hex);
  if (!link) return error(texts::kInspectPayloadInvalid);
  auto status = run(platform::protocol_handler_command(*link));
  if (!status) return error(fill(texts::kProtocolHandlerFailed, {status.error().text}));
  if (!status->success()) return error(fill(texts::kProtocolHandlerExit, {status->text()}));
  return ok();
}

}  // namespace corvane::commands
