// Field types of the send tables: a type text such as "CNetworkUtlVectorBase< CHandle< X > >"
// or "uint8[4]" split into base name, generic argument, pointer mark and array count, by the
// rule of the type pattern "([^<\[\*]+)(<\s(.*)\s>)?(\*)?(\[(.*)\])?" (first match in the text).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kestrix/parser/demo_parser_error.h"

namespace kestrix::first_pass {

struct SendTableFieldType {
  std::string base;                                    // capture 1
  std::shared_ptr<const SendTableFieldType> generic;   // capture 3, parsed again
  bool pointer = false;                                // capture 4, or a component type name
  std::optional<int32_t> count;                        // capture 6 as a signed number (0 if unreadable)
};

// The pattern's captures of the first match, or nothing when no character of the text may
// start a base name. Captures 3 and 6 are absent when their groups did not take part.
struct TypePatternMatch {
  std::string_view base;
  std::optional<std::string_view> generic;
  bool pointer = false;
  std::optional<std::string_view> count;
};
// The pattern's first match, found by a matcher that behaves as the pattern does (it is
// checked against a regular-expression engine in the tests) without the engine's cost.
std::optional<TypePatternMatch> match_type_pattern(std::string_view text);

// MalformedMessage when the pattern does not match the text or its generic argument.
Result<SendTableFieldType> parse_field_type(std::string_view text);

}  // namespace kestrix::first_pass
