/*
 * Appends compact JSON text straight to the caller's string, keeping no tree. Every value and key
 * first passes through before_value(), which decides on the comma from a stack holding one flag
 * per open container. key() sets after_key_ so that the value after it gets no comma. Calls must
 * nest properly, with a key before each value inside an object, because the writer does not check
 * this.
 */
#include "dezi_zizozude_verizure/json/json_writer.h"

#include <charconv>
#include <cmath>

#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::json {

// For two members, the first key finds the flag true and writes no comma, its value only clears
// after_key_, and the second key finds false and writes one. At top level the stack is empty, so
// nothing is written.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::begin_object() {
  // Must run before the push, since the comma belongs to the enclosing container.
  before_value();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::end_object() {
  out_ += '}';
  // Needs a matching begin call, as pop_back requires a non-empty stack.
  first_.pop_back();
}

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::key(std::string_view name) {
  before_value();
  write_string(name);
  out_ += ':';
  after_key_ = true;
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::value(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void JsonWriter::value(std::string_view s) {
  before_value();
  write_string(s);
}

void JsonWriter::value(int64_t v) {
  before_value();
  // The longest 64-bit integers take 20 characters, sign included.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::value(uint64_t v) {
  before_value();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::value(double v) {
  // null() calls before_value() itself, so this has to return before the call below or the comma
  // logic would run twice.
  if (!std::isfinite(v)) return null();
  before_value();
  char buf[32];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Kept apart from double because widening would lengthen the text: 0.1f would come out as
// 0.10000000149011612.
void JsonWriter::value(float v) {
  if (!std::isfinite(v)) return null();
  before_value();
  char buf[32];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::write_string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c >= 0x80) {
      const auto d = text::decode_utf8_at(s, pos);
      // Invalid bytes would make the whole report invalid UTF-8: write U+FFFD instead.
      if (d.valid) out_.append(s.substr(pos, d.size));
      else out_ += "\xEF\xBF\xBD";
      // Advances after invalid bytes too, so the decoder's size must be at least 1 there for the
      // loop to end.
      pos += d.size;
      continue;
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 0xF];
        } else {
          out_ += static_cast<char>(c);
        }
    }
    ++pos;
  }
  out_ += '"';
}

}  // namespace dezi::json
