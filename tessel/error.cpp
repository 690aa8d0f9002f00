/*
 * Turns errors into text in two forms: display() gives a readable sentence, debug() a
 * constructor-like form with quoted strings. ParserError picks a branch by its kind and hands the
 * work to the payload's own display() or debug(), so nested errors nest in the output too. Its
 * kind and payload must agree, which the constructors ensure by setting both together.
 * CallbackError keeps its causes as one flat list of messages, and asking for a cause copies the
 * list without its first entry.
 */
#include "tessel/error.h"

namespace tessel {

namespace {

// Escapes only double quotes and backslashes, so a"b becomes "a\"b". Newlines and other control
// characters pass through unchanged, so a debug form can span several lines.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

const char* error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::ProtobufDecode: return "ProtobufDecode";
    case ErrorKind::UnknownEnumValue: return "UnknownEnumValue";
    case ErrorKind::SnapDecompress: return "SnapDecompress";
    case ErrorKind::StringTable: return "StringTable";
    case ErrorKind::Class: return "Class";
    case ErrorKind::Entity: return "Entity";
    case ErrorKind::FieldValue: return "FieldValue";
    case ErrorKind::GameEvent: return "GameEvent";
    case ErrorKind::ObserverError: return "ObserverError";
    case ErrorKind::ReplayEncodingError: return "ReplayEncodingError";
    case ErrorKind::MissingStringTableRewriteState: return "MissingStringTableRewriteState";
    case ErrorKind::WrongMagic: return "WrongMagic";
    case ErrorKind::IoError: return "IoError";
  }
  // Reached only when the value is none of the enumerators. The switch has no default, which lets
  // compilers warn when a new kind lacks a name.
  return "?";
}

std::string ClassError::display() const {
  switch (kind) {
    case Kind::ClassNotFoundById: return "Class not found for the given id " + std::to_string(id);
    case Kind::ClassNotFoundByName: return "Class not found for the given name " + name;
  }
  return {};
}

std::string ClassError::debug() const {
  switch (kind) {
    case Kind::ClassNotFoundById: return "ClassNotFoundById(" + std::to_string(id) + ")";
    case Kind::ClassNotFoundByName: return "ClassNotFoundByName(" + quoted(name) + ")";
  }
  return {};
}

std::string SerializerError::display() const { return "No field path for given name " + field_name; }
std::string SerializerError::debug() const { return "NoFieldPath(" + quoted(field_name) + ")"; }

// The kind decides which of the shared fields mean something: number for the first three kinds,
// the text fields for the rest. A new kind needs a branch here and in debug(), or it yields an
// empty string.
std::string EntityError::display() const {
  switch (kind) {
    case Kind::IndexNotFound: return "No entities found at index " + std::to_string(number);
    case Kind::HandleNotFound: return "No entities found for handle " + std::to_string(number);
    // The id was sign-extended into the unsigned number, so it is narrowed back before printing:
    // -3 is held as 18446744073709551613 and would otherwise appear that way.
    case Kind::ClassIdNotFound:
      return "No entities found for class with id " + std::to_string(static_cast<int32_t>(number));
    case Kind::ClassNameNotFound: return "No entities found for class with name " + text1;
    case Kind::PropertyNameNotFound:
      return "No property found for name " + text1 + " (Class: " + text2 + ", FieldPath: " + text3 + ")";
    // Only the field name was kept from the SerializerError, so a temporary one is rebuilt to
    // reuse its wording. Both errors therefore read the same.
    case Kind::FieldPathNotFound: return SerializerError{text1}.display();
  }
  return {};
}

std::string EntityError::debug() const {
  switch (kind) {
    case Kind::IndexNotFound: return "IndexNotFound(" + std::to_string(number) + ")";
    case Kind::HandleNotFound: return "HandleNotFound(" + std::to_string(number) + ")";
    case Kind::ClassIdNotFound: return "ClassIdNotFound(" + std::to_string(static_cast<int32_t>(number)) + ")";
    case Kind::ClassNameNotFound: return "ClassNameNotFound(" + quoted(text1) + ")";
    case Kind::PropertyNameNotFound:
      return "PropertyNameNotFound(" + quoted(text1) + ", " + quoted(text2) + ", " + quoted(text3) + ")";
    // The rebuilt error adds its own layer, giving FieldPathNotFound(NoFieldPath("m_x")) for the
    // field m_x.
    case Kind::FieldPathNotFound: return "FieldPathNotFound(" + SerializerError{text1}.debug() + ")";
  }
  return {};
}

std::string StringTableError::display() const {
  switch (kind) {
    case Kind::TableNotFoundById: return "String table not found for the given id " + std::to_string(id);
    case Kind::TableNotFoundByName: return "String table not found for the given name " + name;
    // For this kind id is the entry index and name is the table that was searched, not the entry.
    case Kind::RowNotFoundByIndex:
      return "String table entry not found for the given index " + std::to_string(id) + " (" + name + ")";
  }
  return {};
}

std::string StringTableError::debug() const {
  switch (kind) {
    case Kind::TableNotFoundById: return "TableNotFoundById(" + std::to_string(id) + ")";
    case Kind::TableNotFoundByName: return "TableNotFoundByName(" + quoted(name) + ")";
    case Kind::RowNotFoundByIndex: return "RowNotFoundByIndex(" + std::to_string(id) + ", " + quoted(name) + ")";
  }
  return {};
}

std::string GameEventError::display() const {
  switch (kind) {
    case Kind::UnknownKey: return "Unknown key: " + text1;
    case Kind::ConversionError: return "Conversion error: " + text1 + " -> " + text2;
  }
  return {};
}

std::string GameEventError::debug() const {
  switch (kind) {
    case Kind::UnknownKey: return "UnknownKey(" + quoted(text1) + ")";
    case Kind::ConversionError: return "ConversionError(" + quoted(text1) + ", " + quoted(text2) + ")";
  }
  return {};
}

std::string FieldValueError::display() const { return "Cannot convert " + value + " into " + target; }
std::string FieldValueError::debug() const {
  return "ConversionError(" + quoted(value) + ", " + quoted(target) + ")";
}

// Puts the new message in front of the whole chain of the cause: "outer" added to {"middle",
// "inner"} gives {"outer", "middle", "inner"}. The cause is taken by value, so its strings can be
// moved rather than copied.
CallbackError::CallbackError(std::string message, CallbackError cause) {
  chain_.reserve(cause.chain_.size() + 1);
  chain_.push_back(std::move(message));
  for (auto& m : cause.chain_) chain_.push_back(std::move(m));
}

std::optional<CallbackError> CallbackError::cause() const {
  // A single message is the error itself and has nothing beneath it.
  if (chain_.size() < 2) return std::nullopt;
  // The private default constructor leaves the chain empty, which display() must not see because
  // it calls front(). The assign fills it at once, with at least one message thanks to the size
  // check above.
  CallbackError c;
  c.chain_.assign(chain_.begin() + 1, chain_.end());
  return c;
}

ParserError ParserError::unknown_enum_value(int32_t value) {
  // The empty braces select the private constructor and leave an empty string as payload; the
  // value travels in number_ instead.
  ParserError e(ErrorKind::UnknownEnumValue, {});
  e.number_ = value;
  return e;
}

ParserError ParserError::missing_string_table_rewrite_state(uint64_t table_id) {
  ParserError e(ErrorKind::MissingStringTableRewriteState, {});
  // Ids above the int64_t maximum turn negative here, and number() returns them so. display() and
  // debug() cast back to uint64_t to print the original id.
  e.number_ = static_cast<int64_t>(table_id);
  return e;
}

const std::string& ParserError::text() const {
  // The function returns a reference, so the fallback must outlive the call; a static string does,
  // a local one would dangle.
  static const std::string empty;
  const auto* s = std::get_if<std::string>(&payload_);
  return s ? *s : empty;
}

std::string ParserError::display() const {
  switch (kind_) {
    case ErrorKind::ProtobufDecode:
    case ErrorKind::SnapDecompress: return text();
    case ErrorKind::UnknownEnumValue: return "unknown enumeration value " + std::to_string(number_);
    // std::get throws std::bad_variant_access if the payload is of another type, so a constructor
    // that sets this kind must also store a StringTableError. The same holds for the branches
    // below that use std::get.
    case ErrorKind::StringTable: return std::get<StringTableError>(payload_).display();
    case ErrorKind::Class: return std::get<ClassError>(payload_).display();
    case ErrorKind::Entity: return std::get<EntityError>(payload_).display();
    case ErrorKind::FieldValue: return std::get<FieldValueError>(payload_).display();
    case ErrorKind::GameEvent: return std::get<GameEventError>(payload_).display();
    case ErrorKind::ObserverError: return std::get<CallbackError>(payload_).display();
    case ErrorKind::ReplayEncodingError: return "Wrong CDemoFileInfo offset";
    case ErrorKind::MissingStringTableRewriteState:
      return "Missing rewrite state for string table " + std::to_string(static_cast<uint64_t>(number_));
    case ErrorKind::WrongMagic: return "Supports only Source 2 replays";
    case ErrorKind::IoError: return "IO error: " + text();
  }
  return {};
}

std::string ParserError::debug() const {
  // The kind name prefixes every form, so a class error with id 2 becomes
  // Class(ClassNotFoundById(2)).
  std::string name = error_kind_name(kind_);
  switch (kind_) {
    case ErrorKind::ProtobufDecode:
    case ErrorKind::SnapDecompress:
    case ErrorKind::IoError: return name + "(" + quoted(text()) + ")";
    case ErrorKind::UnknownEnumValue: return name + "(" + std::to_string(number_) + ")";
    case ErrorKind::StringTable: return name + "(" + std::get<StringTableError>(payload_).debug() + ")";
    case ErrorKind::Class: return name + "(" + std::get<ClassError>(payload_).debug() + ")";
    case ErrorKind::Entity: return name + "(" + std::get<EntityError>(payload_).debug() + ")";
    case ErrorKind::FieldValue: return name + "(" + std::get<FieldValueError>(payload_).debug() + ")";
    case ErrorKind::GameEvent: return name + "(" + std::get<GameEventError>(payload_).debug() + ")";
    // Prints the outermost message only; the deeper ones have to be fetched through cause() or the
    // chain.
    case ErrorKind::ObserverError: return name + "(" + quoted(std::get<CallbackError>(payload_).display()) + ")";
    case ErrorKind::ReplayEncodingError:
    case ErrorKind::WrongMagic: return name;
    case ErrorKind::MissingStringTableRewriteState:
      return name + " { table_id: " + std::to_string(static_cast<uint64_t>(number_)) + " }";
  }
  return name;
}

std::optional<CallbackError> ParserError::cause() const {
  if (const auto* cb = callback_error()) return cb->cause();
  return std::nullopt;
}

// An observer error is unwrapped with its full chain, so passing through here repeatedly adds no
// layers. Other kinds shrink to one message: their kind, payload, byte_offset and tick are not
// carried over.
CallbackError to_callback_error(const ParserError& error) {
  if (const auto* cb = error.callback_error()) return *cb;
  return CallbackError(error.display());
}

}  // namespace tessel
