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
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <typename E, typename = std::enable_if_t<std::is_constructible_v<tessel::ParserError, E> &&
                                                    !std::is_convertible_v<E, T>>>
  Result(E error) : v_(std::in_place_index<1>, Error(tessel::ParserError(std::move(error)))) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

  // Wraps a failure in a context message; make_message() runs only on failure.
  template <typename F>
  Result with_context(F&& make_message) && {
    if (has_value()) return std::move(*this);
    return std::move(*this).error().context(std::forward<F>(make_message)());
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : e_(std::move(error)) {}
  template <typename E, typename = std::enable_if_t<std::is_constructible_v<tessel::ParserError, E>>>
  Result(E error) : e_(Error(tessel::ParserError(std::move(error)))) {}

  bool has_value() const { return !e_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  const Error& error() const& { return *e_; }
  Error&& error() && { return std::move(*e_); }

  template <typename F>
  Result with_context(F&& make_message) && {
    if (has_value()) return std::move(*this);
    return std::move(*this).error().context(std::forward<F>(make_message)());
  }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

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

#define DEZI_CONCAT_INNER_(a, b) a##b
#define DEZI_CONCAT_(a, b) DEZI_CONCAT_INNER_(a, b)

// Returns the error of a failed Result from the enclosing function.
#define DEZI_TRY(expr)                              \
  do {                                              \
    auto&& dezi_try_result_ = (expr);               \
    if (!dezi_try_result_.has_value())              \
      return std::move(dezi_try_result_).error();   \
  } while (0)

// Declares `lhs` from the value of a Result, or returns its error.
#define DEZI_ASSIGN_OR_RETURN(lhs, expr) DEZI_ASSIGN_OR_RETURN_IMPL_(DEZI_CONCAT_(dezi_aor_, __LINE__), lhs, expr)
#define DEZI_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr)     \
  auto tmp = (expr);                                    \
  if (!tmp.has_value()) return std::move(tmp).error();  \
  lhs = std::move(tmp).value()
