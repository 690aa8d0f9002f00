// Failures of the Parquet library: one display text per failure (what callers put after their
// own step prefix). Result<T> carries a value or that error; VANTORA_TRY passes errors up.
#pragma once

#include <string>
#include <utility>

#include "result/result.h"

namespace kestrix::replay::parquet {

struct Error {
  std::string message;
};

inline Error error(std::string message) { return Error{std::move(message)}; }

// E is the error type: the library's Error, or a caller's own (the replay code's).
template <typename T, typename E = Error>
using Result = vantora::Result<T, E>;
using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace kestrix::replay::parquet
