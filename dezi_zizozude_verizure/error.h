// Error value of the rewriting library: a chain of context messages over one root failure,
// which is either a demo-library ParserError (kept unchanged) or one of our own failures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "result/result.h"
#include "tessel/error.h"

namespace dezi {

// Where the root failure comes from. Demo-library failures keep their tessel::ErrorKind
// through parser_error(); these kinds name only what the rewriting library adds.
enum class ErrorKind : uint8_t {
  Parser,        // a tessel::ParserError
  Io,            // an operating-system call failed (errno kept)
  Json,          // malformed JSON or a JSON value of the wrong shape
  Config,        // cosmetic configuration failed validation
  Alias,         // alias map failed validation
  Output,        // output discipline: existing output, temporary names, moves
  DemoLayout,    // demo header or frame layout check failed
  Verification,  // a written demo did not pass its check
  Internal,      // a worker ended abnormally or an invariant broke
};

const char* error_kind_name(ErrorKind kind);

class Error {
 public:
  // An own failure with one message and no cause.
  static Error make(ErrorKind kind, std::string message);
  // An operating-system failure: the message is the system's text and the errno.
  static Error os(int errno_value);
  // Wraps a demo-library error unchanged.
  Error(tessel::ParserError error);  // NOLINT: implicit on purpose, like tessel's sub-errors
  // A demo-library sub-error (ClassError, EntityError, …) is wrapped as the ParserError it makes.
  template <typename U>
    requires(std::is_convertible_v<U, tessel::ParserError> &&
             !std::is_same_v<std::remove_cvref_t<U>, tessel::ParserError>)
  Error(U error) : Error(tessel::ParserError(std::move(error))) {}  // NOLINT: implicit on purpose

  // Adds a context message; it becomes the outermost message.
  Error context(std::string message) &&;
  Error context(std::string message) const&;

  ErrorKind kind() const { return kind_; }
  // Root demo-library error, or null when the root is our own.
  const tessel::ParserError* parser_error() const { return std::get_if<tessel::ParserError>(&root_); }
  // errno of an Io root, 0 otherwise.
  int os_error() const { return os_error_; }

  // Every message, outermost first: the contexts, then the root's message(s). A ParserError
  // wrapping an observer's error contributes that error's whole chain.
  std::vector<std::string> chain() const;
  // Outermost message.
  std::string message() const;
  // All messages after the outermost one, outermost first.
  std::vector<std::string> causes() const;

 private:
  Error(ErrorKind kind, std::string message, int os_error)
      : kind_(kind), root_(std::move(message)), os_error_(os_error) {}

  ErrorKind kind_;
  std::variant<std::string, tessel::ParserError> root_;
  int os_error_ = 0;
  std::vector<std::string> contexts_;  // innermost first, so wrapping is a push_back
};

// Text of an operating-system error as shown in messages: "No such file or directory (os error 2)".
std::string os_error_text(int errno_value);

template <typename T>
using Result = vantora::Result<T, Error>;
using Status = Result<void>;

inline Status ok() { return {}; }

// Wraps a failure in a context message; make_message() runs only on failure.
template <typename T, typename F>
Result<T> with_context(Result<T>&& result, F&& make_message) {
  if (result.has_value()) return std::move(result);
  return std::move(result).error().context(std::forward<F>(make_message)());
}

// Converts a demo-library result into ours, the value moved and an error kept unchanged.
template <typename T>
Result<T> from_tessel(tessel::Result<T>&& r) {
  if (!r.has_value()) return Error(std::move(r).error());
  return std::move(r).value();
}
inline Status from_tessel(tessel::Status&& r) {
  if (!r.has_value()) return Error(std::move(r).error());
  return ok();
}

}  // namespace dezi
