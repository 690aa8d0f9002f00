// desktop-panic.log: the panic hook appends one entry per panic (seconds since 1970, the
// panic text and a stack trace) under <APPDATA>/CS2 Quorvis/data/logs. It never reports its
// own failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/shell/fatal.h"

namespace corvane::shell {

// "panicked at file:line:column", followed by ":\n<message>" when there is one.
std::string panic_text(const PanicInfo& info);
// "[<seconds>] <panic text>\n<trace>\n\n".
std::string panic_entry(uint64_t seconds, const PanicInfo& info, std::string_view trace);
// The calling thread's stack as the platform renders it.
std::string capture_stack_trace();

void write_panic_log(const PanicInfo& info);

}  // namespace corvane::shell
