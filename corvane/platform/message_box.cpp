#include "corvane/platform/message_box.h"

#include <cstdio>
#include <string>

namespace corvane::platform {

void show_message_box(std::string_view caption, std::string_view text, BoxIcon icon) {
  const char* kind = icon == BoxIcon::Warning ? "warning" : icon == BoxIcon::Error ? "error" : "info";
  std::string line(1, '[');
  line.append(caption).append("] ").append(kind).append(": ");
  // One line per box: line breaks of the text are shown as "\n".
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else line.push_back(c);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace corvane::platform
