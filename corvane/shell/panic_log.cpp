/*
 * Turns a PanicInfo into one text entry and appends it to the panic log. `write_panic_log` locates
 * and creates the folder, then combines the time, the panic text and the stack of the thread it
 * runs on. A missing data root, folder or file ends it without a word.
 */
#include "corvane/shell/panic_log.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "corvane/platform/app_paths.h"
#include "corvane/platform/system_clock.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/text.h"

namespace corvane::shell {

std::string panic_text(const PanicInfo& info) {
  std::string text = "panicked at " + info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column);
  if (info.message) text += ":\n" + *info.message;
  return text;
}

std::string panic_entry(uint64_t seconds, const PanicInfo& info, std::string_view trace) {
  return fill("[{}] {}\n{}\n\n", {std::to_string(seconds), panic_text(info), trace});
}

std::string capture_stack_trace() {
  void* frames[64];
  // Holds at most 64 frames; a deeper stack is cut off at its outer end.
  int count = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string trace;
  for (int i = 0; i < count; ++i) {
    if (i) trace.push_back('\n');
    trace += "  " + std::to_string(i) + ": " + (symbols ? symbols[i] : "?");
  }
  // The array and its strings are one malloc'ed block, so a single free releases them. On failure
  // the pointer is null: the frames print as "?" and the free does nothing.
  std::free(symbols);
  return trace;
}

void write_panic_log(const PanicInfo& info) {
  auto app_data = platform::app_data_root();
  if (!app_data) return;
  std::filesystem::path logs = logs_folder_of(data_folder(*app_data));
  std::error_code ec;
  std::filesystem::create_directories(logs, ec);
  if (ec) return;
  uint64_t seconds = platform::seconds_since_epoch();
  // "a" keeps earlier entries; "e" closes the descriptor on exec, so a started program does not
  // inherit it.
  std::FILE* file = std::fopen((logs / kPanicLog).c_str(), "ae");
  if (!file) return;
  std::string entry = panic_entry(seconds, info, capture_stack_trace());
  std::fwrite(entry.data(), 1, entry.size(), file);
  std::fclose(file);
}

}  // namespace corvane::shell
