// Failures of the Parquet library: one display text per failure (what callers put after their
// own step prefix). Result<T> carries a value or that error; PARQUET_TRY passes errors up.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kestrix::replay::parquet {

struct Error {
  std::string message;
};

inline Error error(std::string message) { return Error{std::move(message)}; }

// E is the error type: the library's Error, or a caller's own (the replay code's).
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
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
  Result() noexcept {}
  Result(E error) : e_(std::move(error)) {}

  bool has_value() const { return !e_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const E& error() const& { return *e_; }
  E&& error() && { return std::move(*e_); }

 private:
  std::optional<E> e_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace kestrix::replay::parquet

#define PARQUET_CONCAT_INNER_(a, b) a##b
#define PARQUET_CONCAT_(a, b) PARQUET_CONCAT_INNER_(a, b)

#define PARQUET_TRY(expr)                            \
  do {                                               \
    auto&& parquet_try_result_ = (expr);             \
    if (!parquet_try_result_.has_value())            \
      return std::move(parquet_try_result_).error(); \
  } while (0)

#define PARQUET_ASSIGN_OR_RETURN(lhs, expr) \
  PARQUET_ASSIGN_OR_RETURN_IMPL_(PARQUET_CONCAT_(parquet_aor_, __LINE__), lhs, expr)
#define PARQUET_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                                   \
  if (!tmp.has_value()) return std::move(tmp).error(); \
  lhs = std::move(tmp).value()
