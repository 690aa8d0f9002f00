// Every failure of the demo library is one ParserError: a kind, its payload and a fixed
// display text. Result<T> carries a value or a ParserError; VANTORA_TRY passes errors up.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "result/result.h"

namespace tessel {

// Kinds in declaration order; the order is part of the interface (kind numbers 0..12).
enum class ErrorKind : uint8_t {
  ProtobufDecode,
  UnknownEnumValue,
  SnapDecompress,
  StringTable,
  Class,
  Entity,
  FieldValue,
  GameEvent,
  ObserverError,
  ReplayEncodingError,
  MissingStringTableRewriteState,
  WrongMagic,
  IoError,
};

const char* error_kind_name(ErrorKind kind);

struct ClassError {
  enum class Kind : uint8_t { ClassNotFoundById, ClassNotFoundByName };
  Kind kind = Kind::ClassNotFoundById;
  int32_t id = 0;
  std::string name;

  static ClassError not_found_by_id(int32_t id) { return {Kind::ClassNotFoundById, id, {}}; }
  static ClassError not_found_by_name(std::string name) { return {Kind::ClassNotFoundByName, 0, std::move(name)}; }
  std::string display() const;
  std::string debug() const;
};

struct SerializerError {  // only kind: NoFieldPath
  std::string field_name;
  std::string display() const;
  std::string debug() const;
};

struct EntityError {
  enum class Kind : uint8_t {
    IndexNotFound,
    HandleNotFound,
    ClassIdNotFound,
    ClassNameNotFound,
    PropertyNameNotFound,
    FieldPathNotFound,
  };
  Kind kind = Kind::IndexNotFound;
  uint64_t number = 0;       // index, handle or class id (class id stored sign-extended)
  std::string text1;         // class name, or field name of PropertyNameNotFound / FieldPathNotFound
  std::string text2;         // class name of PropertyNameNotFound
  std::string text3;         // field path display of PropertyNameNotFound

  static EntityError index_not_found(uint64_t index) { return {Kind::IndexNotFound, index, {}, {}, {}}; }
  static EntityError handle_not_found(uint64_t handle) { return {Kind::HandleNotFound, handle, {}, {}, {}}; }
  static EntityError class_id_not_found(int32_t id) {
    return {Kind::ClassIdNotFound, static_cast<uint64_t>(static_cast<int64_t>(id)), {}, {}, {}};
  }
  static EntityError class_name_not_found(std::string name) {
    return {Kind::ClassNameNotFound, 0, std::move(name), {}, {}};
  }
  static EntityError property_name_not_found(std::string field, std::string class_name, std::string path) {
    return {Kind::PropertyNameNotFound, 0, std::move(field), std::move(class_name), std::move(path)};
  }
  static EntityError field_path_not_found(SerializerError e) {
    return {Kind::FieldPathNotFound, 0, std::move(e.field_name), {}, {}};
  }
  std::string display() const;
  std::string debug() const;
};

struct StringTableError {
  enum class Kind : uint8_t { TableNotFoundById, TableNotFoundByName, RowNotFoundByIndex };
  Kind kind = Kind::TableNotFoundById;
  int32_t id = 0;     // table id or entry index
  std::string name;   // table name

  static StringTableError table_not_found_by_id(int32_t id) { return {Kind::TableNotFoundById, id, {}}; }
  static StringTableError table_not_found_by_name(std::string name) {
    return {Kind::TableNotFoundByName, 0, std::move(name)};
  }
  static StringTableError row_not_found_by_index(int32_t index, std::string table) {
    return {Kind::RowNotFoundByIndex, index, std::move(table)};
  }
  std::string display() const;
  std::string debug() const;
};

struct GameEventError {
  enum class Kind : uint8_t { UnknownKey, ConversionError };
  Kind kind = Kind::UnknownKey;
  std::string text1;  // key name, or value rendering
  std::string text2;  // target type name

  static GameEventError unknown_key(std::string key) { return {Kind::UnknownKey, std::move(key), {}}; }
  static GameEventError conversion(std::string value, std::string target) {
    return {Kind::ConversionError, std::move(value), std::move(target)};
  }
  std::string display() const;
  std::string debug() const;
};

struct FieldValueError {  // only kind: ConversionError
  std::string value;
  std::string target;
  std::string display() const;
  std::string debug() const;
};

// Error value returned by observer callbacks and by code that wraps library errors in
// context: a chain of messages, outermost first. display() is the outermost message.
class CallbackError {
 public:
  explicit CallbackError(std::string message) { chain_.push_back(std::move(message)); }
  CallbackError(std::string message, CallbackError cause);

  const std::string& display() const { return chain_.front(); }
  std::optional<CallbackError> cause() const;
  // Every message of the chain, outermost first.
  const std::vector<std::string>& chain() const { return chain_; }

 private:
  CallbackError() = default;
  std::vector<std::string> chain_;
};

class ParserError {
 public:
  static ParserError protobuf_decode(std::string text) { return ParserError(ErrorKind::ProtobufDecode, std::move(text)); }
  static ParserError unknown_enum_value(int32_t value);
  static ParserError snap_decompress(std::string text) { return ParserError(ErrorKind::SnapDecompress, std::move(text)); }
  static ParserError replay_encoding() { return ParserError(ErrorKind::ReplayEncodingError, {}); }
  static ParserError missing_string_table_rewrite_state(uint64_t table_id);
  static ParserError wrong_magic() { return ParserError(ErrorKind::WrongMagic, {}); }
  static ParserError io(std::string text) { return ParserError(ErrorKind::IoError, std::move(text)); }

  ParserError(ClassError e) : kind_(ErrorKind::Class), payload_(std::move(e)) {}
  ParserError(EntityError e) : kind_(ErrorKind::Entity), payload_(std::move(e)) {}
  ParserError(SerializerError e) : ParserError(EntityError::field_path_not_found(std::move(e))) {}
  ParserError(StringTableError e) : kind_(ErrorKind::StringTable), payload_(std::move(e)) {}
  ParserError(GameEventError e) : kind_(ErrorKind::GameEvent), payload_(std::move(e)) {}
  ParserError(FieldValueError e) : kind_(ErrorKind::FieldValue), payload_(std::move(e)) {}
  ParserError(CallbackError e) : kind_(ErrorKind::ObserverError), payload_(std::move(e)) {}

  ErrorKind kind() const { return kind_; }
  // Display text, fixed per kind (kinds 0..8 show exactly what they wrap).
  std::string display() const;
  // Structured diagnostic form: kind name and payload.
  std::string debug() const;
  // Only ObserverError has a cause: the wrapped callback error's own cause.
  std::optional<CallbackError> cause() const;

  // Payload access. Each returns null when the kind holds another payload.
  const ClassError* class_error() const { return std::get_if<ClassError>(&payload_); }
  const EntityError* entity_error() const { return std::get_if<EntityError>(&payload_); }
  const StringTableError* string_table_error() const { return std::get_if<StringTableError>(&payload_); }
  const GameEventError* game_event_error() const { return std::get_if<GameEventError>(&payload_); }
  const FieldValueError* field_value_error() const { return std::get_if<FieldValueError>(&payload_); }
  const CallbackError* callback_error() const { return std::get_if<CallbackError>(&payload_); }
  // Text of ProtobufDecode, SnapDecompress and IoError; empty otherwise.
  const std::string& text() const;
  // Value of UnknownEnumValue, table id of MissingStringTableRewriteState.
  int64_t number() const { return number_; }

  // Byte offset and tick where the error was met, when known; not part of the display text.
  std::optional<uint64_t> byte_offset;
  std::optional<uint32_t> tick;

 private:
  ParserError(ErrorKind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}

  ErrorKind kind_;
  int64_t number_ = 0;
  std::variant<std::string, ClassError, EntityError, StringTableError, GameEventError, FieldValueError,
               CallbackError>
      payload_;
};

// Turns a ParserError into a callback error whose chain is the error's display text and
// then, for ObserverError, the wrapped chain's causes.
CallbackError to_callback_error(const ParserError& error);

template <typename T>
using Result = vantora::Result<T, ParserError>;
using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace tessel
