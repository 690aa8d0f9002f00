/*
 * Turns JSON text into a JsonValue tree in one forward pass of recursive descent. parse_json hands
 * the text to a Parser; document() reads the root through value(), which picks a reader by the
 * first byte, and array() and object() call value() again for their children with the depth raised
 * by one. The readers share one cursor, a byte offset and a line/column pair that bump() moves
 * together, so a failure can report where reading stopped. The first failure ends the parse.
 * describe() works on the finished tree and words a value for error messages.
 */
#include "dezi_zizozude_verizure/json/json_value.h"

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::json {

std::string at(Position pos) {
  return " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

namespace {

// Only array() and object() test this. The root has depth 0, so the 128th nested bracket has depth
// 127 and passes, while the 129th has depth 128 and is refused. A scalar inside the 128th bracket
// is still accepted.
constexpr int kMaxDepth = 128;

// Good for one document, since nothing resets the cursor. It reads through a view, so the text
// must stay alive during the parse; the strings it stores in the tree are copies.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<JsonValue> document() {
    skip_ws();
    JsonValue root;
    VANTORA_TRY(value(root, 0));
    skip_ws();
    // A complete value has been read here, so whatever is left after white space is an error: `{}
    // x` fails at column 4.
    if (i_ < text_.size()) return fail("trailing characters");
    return root;
  }

 private:
  // Reports the cursor's place, so callers must fail before they bump past the offending byte.
  // Where the cursor has already moved on, fail_at takes a saved position.
  Error fail(std::string_view what) const { return fail_at(what, pos_); }
  Error fail_at(std::string_view what, Position pos) const {
    return Error::make(ErrorKind::Json, std::string(what) + at(pos));
  }

  bool eof() const { return i_ >= text_.size(); }
  // Has no bounds check; each caller must have ruled out eof() first.
  char peek() const { return text_[i_]; }

  // Advances one byte; columns count only the first byte of each UTF-8 sequence.
  void bump() {
    const auto c = static_cast<unsigned char>(text_[i_++]);
    if (c == '\n') {
      ++pos_.line;
      pos_.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      // For "ü", bytes C3 BC, the first byte raises the column and the second, of the form
      // 10xxxxxx, leaves it alone.
      ++pos_.column;
    }
  }

  void skip_ws() {
    while (!eof()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      bump();
    }
  }

  Status value(JsonValue& out, int depth) {
    if (eof()) return fail("EOF while parsing a value");
    // Saved before the dispatch, because each reader moves the cursor away from the first
    // character.
    out.pos = pos_;
    const char c = peek();
    switch (c) {
      case '{': return object(out, depth);
      case '[': return array(out, depth);
      case '"':
        out.type = JsonType::String;
        return string(out.text);
      case 't': return literal("true", out, JsonType::Bool, true);
      case 'f': return literal("false", out, JsonType::Bool, false);
      case 'n': return literal("null", out, JsonType::Null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return fail("expected value");
    }
  }

  // Compares byte by byte so that the error lands on the first wrong byte. What follows the word
  // is left to the caller: `truex` reads as true, then document() reports trailing characters at
  // column 5.
  Status literal(std::string_view word, JsonValue& out, JsonType type, bool b) {
    for (char expected : word) {
      if (eof()) return fail("EOF while parsing a value");
      if (peek() != expected) return fail("expected value");
      bump();
    }
    out.type = type;
    out.boolean = b;
    return ok();
  }

  // Checks the grammar by hand and converts nothing: the text is kept as written together with a
  // form that tells readers which conversion can succeed.
  Status number(JsonValue& out) {
    const std::size_t start = i_;
    bool negative = false;
    bool is_float = false;
    if (peek() == '-') {
      negative = true;
      bump();
    }
    if (eof() || !isdigit(peek())) return fail("invalid number");
    // A leading zero must stand alone in the integer part, so `01` fails at column 2 while `0` and
    // `0.5` pass. This also gives fits_magnitude digits without padding.
    if (peek() == '0') {
      bump();
      if (!eof() && isdigit(peek())) return fail("invalid number");
    } else {
      while (!eof() && isdigit(peek())) bump();
    }
    if (!eof() && peek() == '.') {
      is_float = true;
      bump();
      if (eof() || !isdigit(peek())) return fail("invalid number");
      while (!eof() && isdigit(peek())) bump();
    }
    if (!eof() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      bump();
      if (!eof() && (peek() == '+' || peek() == '-')) bump();
      if (eof() || !isdigit(peek())) return fail("invalid number");
      while (!eof() && isdigit(peek())) bump();
    }
    out.type = JsonType::Number;
    out.text.assign(text_.substr(start, i_ - start));
    if (is_float) {
      out.number_form = NumberForm::Float;
    } else {
      // An integer that does not fit 64 bits can still be read as a float.
      const std::string_view digits = negative ? std::string_view(out.text).substr(1) : std::string_view(out.text);
      // The sign is stripped because the limits are magnitudes. The negative limit is one above
      // the largest int64_t, since -9223372036854775808 still fits.
      const bool fits = negative ? fits_magnitude(digits, "9223372036854775808")
                                 : fits_magnitude(digits, "18446744073709551615");
      out.number_form = !fits ? NumberForm::Float : negative ? NumberForm::Negative : NumberForm::Unsigned;
    }
    return ok();
  }

  static bool isdigit(char c) { return c >= '0' && c <= '9'; }
  // Compares decimal strings without converting them, so nothing can overflow. Without leading
  // zeros the shorter string is the smaller number, and at equal length text order is numeric
  // order: 18446744073709551616 has the limit's 20 digits but ends in 6 instead of 5, so it does
  // not fit.
  static bool fits_magnitude(std::string_view digits, std::string_view limit) {
    if (digits.size() != limit.size()) return digits.size() < limit.size();
    return digits <= limit;
  }

  // Reads exactly four digits from the cursor, most significant first: `00e9` gives 0, 0, 14, then
  // 14 * 16 + 9 = 233. A bad digit is reported at its own position.
  Status hex4(uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (eof()) return fail("EOF while parsing a string");
      const char c = peek();
      uint32_t d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return fail("invalid escape");
      out = out * 16 + d;
      bump();
    }
    return ok();
  }

  // Serves both string values and member keys. The cursor must stand on the opening quote, which
  // is skipped unchecked. After a failure, out may hold the part decoded so far.
  Status string(std::string& out) {
    bump();  // opening quote
    out.clear();
    for (;;) {
      if (eof()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        bump();
        return ok();
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        // Copy a run of plain bytes at once; the input was checked to be UTF-8 by the caller
        // or is checked here byte-wise through the decoder.
        const std::size_t start = i_;
        // The checks above have shown the first byte to be plain, so each run takes at least one
        // byte and the outer loop moves on.
        while (!eof()) {
          const auto b = static_cast<unsigned char>(peek());
          if (b == '"' || b == '\\' || b < 0x20) break;
          if (b >= 0x80) {
            const auto d = text::decode_utf8_at(text_, i_);
            if (!d.valid) return fail("invalid UTF-8 in string");
            // Bumping byte by byte, instead of adding d.size to i_, keeps the column in step.
            for (std::size_t k = 0; k < d.size; ++k) bump();
          } else {
            bump();
          }
        }
        out.append(text_.substr(start, i_ - start));
        continue;
      }
      bump();
      if (eof()) return fail("EOF while parsing a string");
      const char e = peek();
      // This is the character after the backslash, not the backslash itself: in `"\x"` the error
      // names column 3.
      const Position escape_pos = pos_;
      bump();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          VANTORA_TRY(hex4(cp));
          // A low surrogate is valid only as the second half of a pair, and that half is consumed
          // below.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at("lone trailing surrogate in hex escape", escape_pos);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // At the end of the text substr gives a shorter view, which compares unequal, so
            // truncated input takes this same error.
            if (text_.substr(i_, 2) != "\\u") return fail_at("unexpected end of hex escape", escape_pos);
            bump();
            bump();
            uint32_t low;
            VANTORA_TRY(hex4(low));
            if (low < 0xDC00 || low > 0xDFFF) return fail_at("invalid unicode code point", escape_pos);
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          text::append_utf8(out, cp);
          break;
        }
        default: return fail_at("invalid escape", escape_pos);
      }
    }
  }

  Status array(JsonValue& out, int depth) {
    // Tested before the bracket is consumed, so the error points at the bracket that goes too
    // deep.
    if (depth >= kMaxDepth) return fail("recursion limit exceeded");
    out.type = JsonType::Array;
    bump();
    skip_ws();
    if (!eof() && peek() == ']') {
      out.end = pos_;
      bump();
      return ok();
    }
    for (;;) {
      // The element is added first and parsed in place. The reference stays valid because the
      // nested call grows only the child's own vectors.
      out.items.emplace_back();
      VANTORA_TRY(value(out.items.back(), depth + 1));
      skip_ws();
      if (eof()) return fail("EOF while parsing a list");
      if (peek() == ']') {
        out.end = pos_;
        bump();
        return ok();
      }
      if (peek() != ',') return fail("expected `,` or `]`");
      bump();
      skip_ws();
      // Checked here because value() would report only "expected value" for the bracket. If the
      // text ends after the comma, value() reports the EOF.
      if (!eof() && peek() == ']') return fail("trailing comma");
    }
  }

  Status object(JsonValue& out, int depth) {
    if (depth >= kMaxDepth) return fail("recursion limit exceeded");
    out.type = JsonType::Object;
    bump();
    skip_ws();
    if (!eof() && peek() == '}') {
      out.end = pos_;
      bump();
      return ok();
    }
    for (;;) {
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != '"') return fail("key must be a string");
      // The reference holds until the next emplace_back on this vector; parsing the member touches
      // only m itself.
      JsonMember& m = out.members.emplace_back();
      m.key_pos = pos_;
      VANTORA_TRY(string(m.key));
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() != ':') return fail("expected `:`");
      bump();
      skip_ws();
      VANTORA_TRY(value(m.value, depth + 1));
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (peek() == '}') {
        out.end = pos_;
        bump();
        return ok();
      }
      if (peek() != ',') return fail("expected `,` or `}`");
      bump();
      skip_ws();
      if (!eof() && peek() == '}') return fail("trailing comma");
    }
  }

  std::string_view text_;
  std::size_t i_ = 0;
  // The line and column of the byte at i_; only bump() changes either, which keeps them in
  // agreement.
  Position pos_;
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return Parser(text).document(); }

// Numbers are quoted as written, so `1E5` keeps its spelling, and an integer beyond 64 bits is
// called floating point because its form is Float.
std::string describe(const JsonValue& value) {
  switch (value.type) {
    case JsonType::Null: return "null";
    case JsonType::Bool: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonType::Number:
      return (value.number_form == NumberForm::Float ? "floating point `" : "integer `") + value.text + "`";
    case JsonType::String: return "string " + text::debug_quoted(value.text);
    case JsonType::Array: return "sequence";
    case JsonType::Object: return "map";
  }
  return "value";
}

}  // namespace dezi::json
