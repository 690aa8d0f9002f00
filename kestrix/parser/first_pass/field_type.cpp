/*
 * Splits a type text by hand in one pass from left to right: base name, then the optional
 * argument, star and count, each tried where the previous part ended. The matcher returns views
 * into the caller's text, and parse_field_type copies them into an owning type, calling itself for
 * the argument.
 */
#include "kestrix/parser/first_pass/field_type.h"

#include <algorithm>
#include <charconv>

namespace kestrix::first_pass {
namespace {

bool special(char c) { return c == '<' || c == '[' || c == '*'; }
// The pattern's \s: the ASCII white-space characters.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_component_type(std::string_view text) {
  return text == "CBodyComponent" || text == "CLightComponent" || text == "CRenderComponent" ||
         text == "CPlayerLocalData" || text == "CPhysicsComponent";
}

// "+12", "-3", "7": a signed 32-bit decimal; anything else (or an overflow) reads as 0.
int32_t parse_count(std::string_view text) {
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int32_t value = 0;
  if (text.empty() || text[0] == '+') return 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12a" reads as 0 and not as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

std::optional<TypePatternMatch> match_type_pattern(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && special(text[start])) ++start;
  // Leading special characters are skipped, so "[4]" still matches, with the base "4]".
  if (start == text.size()) return std::nullopt;
  size_t pos = start;
  while (pos < text.size() && !special(text[pos])) ++pos;
  TypePatternMatch m;
  m.base = text.substr(start, pos - start);

  // "<" + one white space + (greedy) argument + one white space + ">": the argument runs to
  // the last white space followed by ">"; like the pattern's ".", it never crosses a line end.
  if (pos + 1 < text.size() && text[pos] == '<' && space(text[pos + 1])) {
    const size_t arg = pos + 2;
    const size_t line_end = std::min(text.find_first_of("\r\n", arg), text.size());
    // The search starts one past the line end because the line break itself can be the white space
    // before ">". In "A< B< C > >" the last ">" wins, giving "B< C >".
    for (size_t close = std::min(line_end + 1, text.size() - 1); close > arg; --close) {  // '>' at close
      if (text[close] == '>' && space(text[close - 1])) {
        m.generic = text.substr(arg, close - 1 - arg);
        pos = close + 1;
        break;
      }
    }
  }
  if (pos < text.size() && text[pos] == '*') {
    m.pointer = true;
    ++pos;
  }
  if (pos < text.size() && text[pos] == '[') {
    const size_t arg = pos + 1;
    const size_t line_end = std::min(text.find_first_of("\r\n", arg), text.size());
    // Searches backwards for the last "]". "uint8[4]" gives "4", and "[]" gives an empty count,
    // which later reads as 0.
    for (size_t close = line_end; close-- > arg;) {
      if (text[close] == ']') {
        m.count = text.substr(arg, close - arg);
        break;
      }
    }
  }
  return m;
}

Result<SendTableFieldType> parse_field_type(std::string_view text) {
  const std::optional<TypePatternMatch> m = match_type_pattern(text);
  if (!m) return DemoParserError(ErrorKind::MalformedMessage);
  SendTableFieldType type;
  type.base = std::string(m->base);
  // Compares the full text, so a component name with anything after it is no match.
  type.pointer = m->pointer || is_component_type(text);
  if (m->generic) {
    // The argument is shorter than the text around it, so the recursion ends.
    KESTRIX_ASSIGN_OR_RETURN(SendTableFieldType generic, parse_field_type(*m->generic));
    type.generic = std::make_shared<const SendTableFieldType>(std::move(generic));
  }
  if (m->count) type.count = parse_count(*m->count);
  return type;
}

}  // namespace kestrix::first_pass
