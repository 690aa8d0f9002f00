// The single-instance guard taken before any window exists: the edition mutex (one per running
// edition) and the runtime mutex (shared by all editions, which use one data folder).
#pragma once

#include <string>
#include <string_view>

#include "corvane/platform/named_mutex.h"

namespace corvane::shell {

struct StartupGuard {
  enum class Kind {
    Proceed,   // both mutexes were new; they stay taken until the process ends
    HandOver,  // the same edition runs: go on so the single-instance hand-over can happen
    Refuse,    // show `message` and stop
  };
  Kind kind = Kind::Proceed;
  std::string message;
  platform::NamedMutexHandle edition;
  platform::NamedMutexHandle runtime;
};

std::string edition_mutex_name(std::string_view prefix, std::string_view edition);
std::string runtime_mutex_name(std::string_view prefix);

StartupGuard take_startup_guard(std::string_view prefix, std::string_view edition);

}  // namespace corvane::shell
