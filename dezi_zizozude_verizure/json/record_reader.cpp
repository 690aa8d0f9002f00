/*
 * Maps parsed JSON values onto typed fields and words the errors for what does not match.
 * RecordReader::open sorts an object's members, or an array's elements, into slots numbered like
 * the caller's field list; optional() and required() then look a slot up by index, and the read_
 * functions convert the value found there. Failures are reported as Json errors ending in a
 * position taken from the tree.
 */
#include "dezi_zizozude_verizure/json/record_reader.h"

#include <charconv>
#include <cstdlib>

namespace dezi::json {

namespace {

Error positioned(std::string message, Position pos) { return Error::make(ErrorKind::Json, message + at(pos)); }

std::string backquoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '`';
  out += s;
  out += '`';
  return out;
}

}  // namespace

// Gives "`a`", "`a` or `b`", or "one of `a`, `b`, `c`" by the number of names. An empty list gives
// "nothing".
std::string expected_names(std::span<const std::string_view> names) {
  if (names.empty()) return "nothing";
  if (names.size() == 1) return backquoted(names[0]);
  if (names.size() == 2) return backquoted(names[0]) + " or " + backquoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += backquoted(names[i]);
  }
  return out;
}

// For a value of the wrong kind; invalid_value below is for the right kind outside the accepted
// range.
Error invalid_type(const JsonValue& value, std::string_view expected) {
  return positioned("invalid type: " + describe(value) + ", expected " + std::string(expected), value.pos);
}

Error invalid_value(const JsonValue& value, std::string_view expected) {
  return positioned("invalid value: " + describe(value) + ", expected " + std::string(expected), value.pos);
}

// The reader keeps pointers into value, so that tree must outlive it and stay unmodified. Too many
// elements, unknown keys and duplicates fail here, but absent fields only when required() asks for
// them.
Result<RecordReader> RecordReader::open(const JsonValue& value, std::string_view description,
                                        std::span<const std::string_view> fields, UnknownKeys unknown) {
  RecordReader r;
  // A null slot means the field was not given; an explicit JSON null fills its slot.
  r.values_.assign(fields.size(), nullptr);
  r.fields_ = fields;
  r.description_ = description;
  // A missing field has no position of its own, so its error points at the closing bracket.
  r.end_ = value.end;
  if (value.type == JsonType::Array) {
    // Generic form: the values in declaration order; trailing fields may be left out.
    if (value.items.size() > fields.size()) {
      return positioned("invalid length " + std::to_string(value.items.size()) + ", expected " +
                            std::string(description) + " with " + std::to_string(fields.size()) + " elements",
                        value.pos);
    }
    r.array_form_ = true;
    r.array_len_ = value.items.size();
    for (std::size_t i = 0; i < value.items.size(); ++i) r.values_[i] = &value.items[i];
    return r;
  }
  if (value.type != JsonType::Object) return invalid_type(value, description);
  for (const JsonMember& m : value.members) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i] != m.key) ++i;
    if (i == fields.size()) {
      // Ignored keys have no slot, so repeats of them are not noticed either.
      if (unknown == UnknownKeys::Ignore) continue;
      return positioned("unknown field " + backquoted(m.key) + ", expected " + expected_names(fields), m.key_pos);
    }
    // Tests the slot and not the value, so `{"a":null,"a":1}` counts as a duplicate.
    if (r.values_[i] != nullptr) return positioned("duplicate field " + backquoted(m.key), m.key_pos);
    r.values_[i] = &m.value;
  }
  return r;
}

// Treats an absent field and an explicit null alike.
const JsonValue* RecordReader::optional(std::size_t i) const {
  const JsonValue* v = values_[i];
  return (v && v->type != JsonType::Null) ? v : nullptr;
}

// An explicit null counts as present here and is left for the read_ function to refuse by type. In
// array form the error gives the length: two elements for three fields reads "invalid length 2",
// with 3 elements expected.
Result<const JsonValue*> RecordReader::required(std::size_t i) const {
  if (values_[i]) return values_[i];
  if (array_form_) {
    return positioned("invalid length " + std::to_string(array_len_) + ", expected " + std::string(description_) +
                          " with " + std::to_string(fields_.size()) + " elements",
                      end_);
  }
  return positioned("missing field " + backquoted(fields_[i]), end_);
}

Result<uint64_t> read_unsigned(const JsonValue& value, uint64_t max, std::string_view type_name) {
  if (value.type != JsonType::Number || value.number_form == NumberForm::Float) return invalid_type(value, type_name);
  // Decided by spelling, so `-0` is refused too.
  if (value.number_form == NumberForm::Negative) return invalid_value(value, type_name);
  uint64_t v = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), v);  // form guarantees a fit
  if (v > max) return invalid_value(value, type_name);
  return v;
}

// Expects min <= 0 <= max: the Unsigned form is tested only against max and the Negative form only
// against min.
Result<int64_t> read_signed(const JsonValue& value, int64_t min, int64_t max, std::string_view type_name) {
  if (value.type != JsonType::Number || value.number_form == NumberForm::Float) return invalid_type(value, type_name);
  if (value.number_form == NumberForm::Unsigned) {
    uint64_t u = 0;
    std::from_chars(value.text.data(), value.text.data() + value.text.size(), u);
    // Compared as unsigned, because a value such as 18446744073709551615 would turn negative if
    // cast first.
    if (u > static_cast<uint64_t>(max)) return invalid_value(value, type_name);
    return static_cast<int64_t>(u);
  }
  int64_t v = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), v);
  if (v < min) return invalid_value(value, type_name);
  return v;
}

// Accepts every number form, so `5` is as good as `5.0`.
Result<float> read_f32(const JsonValue& value) {
  if (value.type != JsonType::Number) return invalid_type(value, "f32");
  // strtof rounds the decimal text once, straight to float; going through double first could
  // round twice. Out of range gives +-HUGE_VALF (infinity), which the validator refuses.
  return std::strtof(value.text.c_str(), nullptr);
}

Result<std::string> read_string(const JsonValue& value) {
  if (value.type != JsonType::String) return invalid_type(value, "a string");
  return value.text;
}

Result<bool> read_bool(const JsonValue& value) {
  if (value.type != JsonType::Bool) return invalid_type(value, "a boolean");
  return value.boolean;
}

// Returns a view of the elements and copies nothing, so it is valid only as long as value is.
Result<std::span<const JsonValue>> read_array(const JsonValue& value) {
  if (value.type != JsonType::Array) return invalid_type(value, "a sequence");
  return std::span<const JsonValue>(value.items);
}

// Returns the index of the match in texts, which makes their order part of the contract with the
// caller. Matching is exact and case-sensitive.
Result<std::size_t> read_enum(const JsonValue& value, std::string_view description,
                              std::span<const std::string_view> texts) {
  const std::string* name = nullptr;
  Position name_pos = value.pos;
  if (value.type == JsonType::String) {
    name = &value.text;
  } else if (value.type == JsonType::Object && value.members.size() == 1 &&
             value.members[0].value.type == JsonType::Null) {
    // Generic form {"text": null}.
    name = &value.members[0].key;
    // Points an unknown name at the key, since in this form the value starts at the brace.
    name_pos = value.members[0].key_pos;
  } else {
    return invalid_type(value, description);
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == *name) return i;
  }
  return positioned("unknown variant " + backquoted(*name) + ", expected " + expected_names(texts), name_pos);
}

}  // namespace dezi::json
