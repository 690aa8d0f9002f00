// Result<T, E>: a value or an error, the return type of everything that can fail. Each layer
// names its own error type and aliases Result with it; VANTORA_TRY and
// VANTORA_ASSIGN_OR_RETURN pass a failure up to the caller.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantora {

// An error of another type that converts implicitly into E (a sub-error of the layer, or a
// lower layer's error the layer wraps) makes a failed Result too, unless it also converts
// into T.
template <typename U, typename T, typename E>
concept ConvertsToError =
    !std::is_same_v<std::remove_cvref_t<U>, E> && std::is_convertible_v<U, E> && !std::is_convertible_v<U, T>;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <typename U>
    requires ConvertsToError<U, T, E>
  Result(U error) : v_(std::in_place_index<1>, E(std::move(error))) {}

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
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  // User-provided on purpose: `return {}` of a defaulted constructor zero-fills the whole
  // error slot on every successful call; this only clears the engaged flag.
  Result() noexcept {}
  Result(E error) : e_(std::move(error)) {}
  template <typename U>
    requires ConvertsToError<U, void, E>
  Result(U error) : e_(E(std::move(error))) {}

  bool has_value() const { return !e_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {}
  const E& error() const& { return *e_; }
  E&& error() && { return std::move(*e_); }

 private:
  std::optional<E> e_;
};

}  // namespace vantora

#define VANTORA_CONCAT_INNER_(a, b) a##b
#define VANTORA_CONCAT_(a, b) VANTORA_CONCAT_INNER_(a, b)

// Returns the error of a failed Result from the enclosing function.
#define VANTORA_TRY(expr)                             \
  do {                                                \
    auto&& vantora_try_result_ = (expr);              \
    if (!vantora_try_result_.has_value())             \
      return std::move(vantora_try_result_).error();  \
  } while (0)

// Declares `lhs` from the value of a Result, or returns its error.
#define VANTORA_ASSIGN_OR_RETURN(lhs, expr) \
  VANTORA_ASSIGN_OR_RETURN_IMPL_(VANTORA_CONCAT_(vantora_aor_, __LINE__), lhs, expr)
#define VANTORA_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                                   \
  if (!tmp.has_value()) return std::move(tmp).error(); \
  lhs = std::move(tmp).value()
