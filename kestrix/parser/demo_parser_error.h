// DemoParserError: the one error type of the module's demo parser. Every operation of both
// passes that can fail returns success or one of these 36 kinds; the module shows the display
// text to the interpreter. Result<T> carries a value or the error; KESTRIX_TRY passes it up.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kestrix {

// Kinds in declaration order; the numbers are part of the interface.
enum class ErrorKind : uint8_t {
  Cancelled,
  ClassMapperNotFoundFirstPass,
  FieldNoDecoder,
  OutOfBitsError,
  OutOfBytesError,
  FailedByteRead,  // text
  UnknownPathOP,
  EntityNotFound,
  ClassNotFound,
  MalformedMessage,
  StringTableNotFound,
  Source1DemoError,
  DemoEndsEarly,  // text
  UnknownFile,
  IncorrectMetaDataProp,
  UnknownPropName,  // text
  GameEventListNotSet,
  PropTypeNotFound,  // text
  GameEventUnknownId,  // text
  UnknownPawnPrefix,  // text
  UnknownEntityHandle,  // text
  ClsIdOutOfBounds,
  UnknownGameEventVariant,  // text
  FileNotFound,  // text
  NoEvents,
  DecompressionFailure,  // text
  NoSendTableMessage,
  UserIdNotFound,
  EventListFallbackNotFound,  // text
  VoiceDataWriteError,  // text
  UnknownDemoCmd,  // signed 32-bit number
  IllegalPathOp,
  VectorResizeFailure,
  ImpossibleCmd,
  UnkVoiceFormat,
  MalformedVoicePacket,
};

inline constexpr int kErrorKindCount = 36;

// The kind's name as users see it ("MalformedMessage").
const char* error_kind_name(ErrorKind kind);
// Whether the kind carries a text payload (twelve kinds do).
bool error_kind_has_text(ErrorKind kind);

class DemoParserError {
 public:
  // A kind without payload. Kinds with a text get an empty text; use the factories below.
  explicit DemoParserError(ErrorKind kind) : kind_(kind) {}
  static DemoParserError with_text(ErrorKind kind, std::string text) {
    DemoParserError e(kind);
    e.text_ = std::move(text);
    return e;
  }
  static DemoParserError failed_byte_read(uint64_t bytes_left, uint64_t requested);
  static DemoParserError unknown_demo_cmd(int32_t command) {
    DemoParserError e(ErrorKind::UnknownDemoCmd);
    e.number_ = command;
    return e;
  }

  ErrorKind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int32_t number() const { return number_; }

  // "ClassNotFound"; "FailedByteRead(\"...\")" with the text escaped; "UnknownDemoCmd(-1)".
  // The debug form is the same text.
  std::string display() const;

  friend bool operator==(const DemoParserError&, const DemoParserError&) = default;

 private:
  ErrorKind kind_;
  int32_t number_ = 0;
  std::string text_;
};

// Appends `text` between double quotes, escaping as the display form does: \" \\ \t \r \n \0,
// other non-printable characters as \u{hex}.
void append_quoted_debug(std::string& out, std::string_view text);

// A value or a DemoParserError.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(DemoParserError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const DemoParserError& error() const { return std::get<1>(state_); }
  DemoParserError&& take_error() { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, DemoParserError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(DemoParserError error) : error_(std::move(error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const DemoParserError& error() const { return error_; }
  DemoParserError&& take_error() { return std::move(error_); }

 private:
  DemoParserError error_{ErrorKind::Cancelled};
  bool failed_ = false;
};

using Status = Result<void>;
inline Status ok() { return {}; }

}  // namespace kestrix

#define KESTRIX_CONCAT_INNER(a, b) a##b
#define KESTRIX_CONCAT(a, b) KESTRIX_CONCAT_INNER(a, b)
// Evaluates a Status or Result expression and returns its error from the enclosing function.
#define KESTRIX_TRY(expr)                                     \
  do {                                                        \
    auto&& kestrix_try_result_ = (expr);                      \
    if (!kestrix_try_result_.has_value())                     \
      return kestrix_try_result_.take_error();                \
  } while (0)
// Declares `lhs` from a Result expression or returns its error.
#define KESTRIX_ASSIGN_OR_RETURN(lhs, expr) KESTRIX_ASSIGN_OR_RETURN_IMPL(KESTRIX_CONCAT(kestrix_r_, __LINE__), lhs, expr)
#define KESTRIX_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                  \
  if (!tmp.has_value()) return tmp.take_error();      \
  lhs = std::move(tmp).value()
