// JSON document tree that remembers where every value, key and closing bracket stood, so
// readers of configuration files can report "at line L column C" and refuse duplicate keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dezi_zizozude_verizure/error.h"

namespace dezi::json {

// 1-based line and column; the column counts characters (code points), not bytes.
struct Position {
  uint32_t line = 1;
  uint32_t column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

// " at line L column C", the suffix of every positioned message.
std::string at(Position pos);

enum class JsonType : uint8_t { Null, Bool, Number, String, Array, Object };

// How a number was written: decides whether it can be read as an integer.
enum class NumberForm : uint8_t {
  Unsigned,  // digits only, fits u64
  Negative,  // "-" and digits, fits i64
  Float,     // fraction, exponent, or an integer beyond 64 bits
};

struct JsonMember;

struct JsonValue {
  JsonType type = JsonType::Null;
  Position pos;                       // first character of the value
  Position end;                       // closing bracket of an array or object
  bool boolean = false;
  NumberForm number_form = NumberForm::Unsigned;
  std::string text;                   // decoded string, or the number exactly as written
  std::vector<JsonValue> items;       // array elements in document order
  std::vector<JsonMember> members;    // object members in document order, duplicates kept
};

struct JsonMember {
  std::string key;
  Position key_pos;
  JsonValue value;
};

// Parses one JSON document (RFC 8259); only white space may follow it. Nesting is limited
// to 128 levels so hostile input cannot exhaust the stack. Errors have kind Json and end
// with the position of the offending character.
Result<JsonValue> parse_json(std::string_view text);

// Serde-like description of a value for "invalid type" messages: "string \"x\"",
// "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe(const JsonValue& value);

}  // namespace dezi::json
