// A value or an error text. The shell carries every failure as the text the user or the page
// will see, so its error is one string.
#pragma once

#include <string>
#include <utility>

#include "result/result.h"

namespace corvane {

struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

template <class T>
using Result = vantora::Result<T, Error>;

// Success without a value.
using Status = Result<void>;
inline Status ok() { return {}; }

}  // namespace corvane
