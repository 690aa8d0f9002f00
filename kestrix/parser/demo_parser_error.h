// DemoParserError: the one error type of the module's demo parser. Every operation of both
// passes that can fail returns success or one of these 36 kinds; the module shows the display
// text to the interpreter. Result<T> carries a value or the error; VANTORA_TRY passes it up.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "result/result.h"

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
using Result = vantora::Result<T, DemoParserError>;
using Status = Result<void>;
inline Status ok() { return {}; }

}  // namespace kestrix
