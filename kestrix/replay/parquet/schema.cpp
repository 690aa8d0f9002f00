/*
 * Checks the fields of a flat Parquet schema and turns them into the footer's list of schema
 * elements. make_field tests a name, physical type, annotation and options against the tables in
 * annotation_fits and max_decimal_precision, and gives back a Field or an error text.
 * Schema::message then puts fields under a message name, and to_elements lists them behind a root
 * element, with form_of supplying both spellings of the annotation. A new Annotation value needs
 * an entry in form_of, annotation_fits and annotation_name, which switch over the same enum.
 */
#include "kestrix/replay/parquet/schema.h"

#include <optional>

namespace kestrix::replay::parquet {

namespace {

// The two footer spellings of one annotation. converted stays empty where there is no converted
// type, as for Float16; to_elements copies both into the element.
struct AnnotationForm {
  std::optional<ConvertedType> converted;
  LogicalType logical;
};

// The narrowing to int8_t loses nothing for the widths form_of passes: 8, 16, 32 and 64.
LogicalType integer(int bits, bool is_signed) {
  LogicalType t;
  t.kind = LogicalType::Kind::Integer;
  t.bit_width = static_cast<int8_t>(bits);
  t.is_signed = is_signed;
  return t;
}

// form_of passes utc as true in its four calls, so times of day as well as timestamps are marked
// as adjusted to UTC.
LogicalType temporal(LogicalType::Kind kind, TimeUnit unit, bool utc) {
  LogicalType t;
  t.kind = kind;
  t.unit = unit;
  t.adjusted_to_utc = utc;
  return t;
}

LogicalType plain(LogicalType::Kind kind) {
  LogicalType t;
  t.kind = kind;
  return t;
}

// Has a case for each Annotation value, so the return after the switch is reached only by a number
// outside the enum, which is then written as if unannotated.
AnnotationForm form_of(const Field& f) {
  using K = LogicalType::Kind;
  switch (f.annotation) {
    case Annotation::None: return {};
    case Annotation::String: return {ConvertedType::Utf8, plain(K::String)};
    case Annotation::Json: return {ConvertedType::Json, plain(K::Json)};
    case Annotation::Int8: return {ConvertedType::Int8, integer(8, true)};
    case Annotation::Int16: return {ConvertedType::Int16, integer(16, true)};
    case Annotation::Int32: return {ConvertedType::Int32, integer(32, true)};
    case Annotation::Int64: return {ConvertedType::Int64, integer(64, true)};
    case Annotation::UInt8: return {ConvertedType::Uint8, integer(8, false)};
    case Annotation::UInt16: return {ConvertedType::Uint16, integer(16, false)};
    case Annotation::UInt32: return {ConvertedType::Uint32, integer(32, false)};
    case Annotation::UInt64: return {ConvertedType::Uint64, integer(64, false)};
    case Annotation::Date: return {ConvertedType::Date, plain(K::Date)};
    case Annotation::TimeMillis: return {ConvertedType::TimeMillis, temporal(K::Time, TimeUnit::Millis, true)};
    case Annotation::TimeMicros: return {ConvertedType::TimeMicros, temporal(K::Time, TimeUnit::Micros, true)};
    case Annotation::TimestampMillis:
      return {ConvertedType::TimestampMillis, temporal(K::Timestamp, TimeUnit::Millis, true)};
    case Annotation::TimestampMicros:
      return {ConvertedType::TimestampMicros, temporal(K::Timestamp, TimeUnit::Micros, true)};
    case Annotation::Float16: return {std::nullopt, plain(K::Float16)};
    // The only case that reads more of the field than its annotation. Precision and scale go into
    // the logical type here, and to_elements writes them a second time beside the converted type.
    case Annotation::Decimal: {
      LogicalType t = plain(K::Decimal);
      t.precision = f.precision;
      t.scale = f.scale;
      return {ConvertedType::Decimal, t};
    }
  }
  return {};
}

// The physical types an annotation may sit on.
bool annotation_fits(Annotation a, PhysicalType t, int32_t type_length) {
  using P = PhysicalType;
  switch (a) {
    // An unannotated field may have any other physical type. make_field turns INT96 away earlier,
    // with a message of its own.
    case Annotation::None: return t != P::Int96;
    case Annotation::String:
    case Annotation::Json: return t == P::ByteArray;
    case Annotation::Int8:
    case Annotation::Int16:
    case Annotation::Int32:
    case Annotation::UInt8:
    case Annotation::UInt16:
    case Annotation::UInt32:
    case Annotation::Date:
    // Parquet has no physical integer narrower than 32 bits, so the 8-bit and 16-bit annotations
    // sit on INT32 too.
    case Annotation::TimeMillis: return t == P::Int32;
    case Annotation::Int64:
    case Annotation::UInt64:
    case Annotation::TimeMicros:
    case Annotation::TimestampMillis:
    case Annotation::TimestampMicros: return t == P::Int64;
    // The one annotation tied to an exact length: a half float takes two bytes.
    case Annotation::Float16: return t == P::FixedLenByteArray && type_length == 2;
    case Annotation::Decimal:
      return t == P::Int32 || t == P::Int64 || t == P::FixedLenByteArray || t == P::ByteArray;
  }
  return false;
}

// Largest precision whose values fit the physical type.
int32_t max_decimal_precision(PhysicalType t, int32_t type_length) {
  switch (t) {
    // Nine nines, 999,999,999, stay below 2^31 - 1 = 2,147,483,647; ten nines would not. By the
    // same reasoning INT64 stops at 18 digits.
    case PhysicalType::Int32: return 9;
    case PhysicalType::Int64: return 18;
    case PhysicalType::FixedLenByteArray:
      // A signed number of n bytes has 8n - 1 bits beside the sign, and each is worth log10(2),
      // about 0.30103, decimal digits; the cast rounds down. Length 4 gives 31 * 0.30103 = 9.33,
      // so 9, and length 8 gives 18.96, so 18, matching the integer types. From 16 bytes on the
      // limit is 38.
      return type_length >= 16 ? 38 : static_cast<int32_t>((8 * type_length - 1) * 0.30103);
    // BYTE_ARRAY has no fixed length to derive a limit from. Types that cannot carry a decimal do
    // not get here from make_field, as annotation_fits refuses them first.
    default: return 38;
  }
}

}  // namespace

const char* annotation_name(Annotation a) {
  switch (a) {
    case Annotation::None: return "none";
    case Annotation::String: return "UTF8";
    case Annotation::Json: return "JSON";
    case Annotation::Int8: return "INT_8";
    case Annotation::Int16: return "INT_16";
    case Annotation::Int32: return "INT_32";
    case Annotation::Int64: return "INT_64";
    case Annotation::UInt8: return "UINT_8";
    case Annotation::UInt16: return "UINT_16";
    case Annotation::UInt32: return "UINT_32";
    case Annotation::UInt64: return "UINT_64";
    case Annotation::Date: return "DATE";
    case Annotation::TimeMillis: return "TIME_MILLIS";
    case Annotation::TimeMicros: return "TIME_MICROS";
    case Annotation::TimestampMillis: return "TIMESTAMP_MILLIS";
    case Annotation::TimestampMicros: return "TIMESTAMP_MICROS";
    case Annotation::Float16: return "FLOAT16";
    case Annotation::Decimal: return "DECIMAL";
  }
  return "?";
}

// The first check that fails decides the error. The order matters: the length is known to be
// positive before annotation_fits and max_decimal_precision use it, and the annotation is known to
// fit before its decimal limits are worked out.
Result<Field> make_field(std::string name, PhysicalType type, Annotation annotation, Repetition repetition,
                         FieldOptions options) {
  if (name.empty()) return error("a field needs a name");
  std::string where = "field ";
  where += name;
  where += ": ";
  if (repetition == Repetition::Repeated) return error(where + "repeated fields are not supported");
  if (type == PhysicalType::Int96) return error(where + "physical type INT96 is not supported");
  if (type == PhysicalType::FixedLenByteArray && options.type_length <= 0) {
    return error(where + "FIXED_LEN_BYTE_ARRAY needs a positive length");
  }
  if (!annotation_fits(annotation, type, options.type_length)) {
    std::string message = where;
    message += "annotation ";
    message += annotation_name(annotation);
    message += " cannot annotate physical type ";
    message += physical_type_name(type);
    // The length is part of the reason for a refusal here: Float16 on a length of 4 ends the
    // message in "(4)".
    if (type == PhysicalType::FixedLenByteArray) {
      message += '(';
      message += std::to_string(options.type_length);
      message += ')';
    }
    return error(std::move(message));
  }
  if (annotation == Annotation::Decimal) {
    // The limit depends on the storage, so precision 10 is refused on INT32 and accepted on INT64.
    const int32_t max = max_decimal_precision(type, options.type_length);
    if (options.precision < 1 || options.precision > max) {
      return error(where + "decimal precision " + std::to_string(options.precision) + " outside 1 to " +
                   std::to_string(max) + " for " + physical_type_name(type));
    }
    // A scale equal to the precision is allowed and leaves no digits before the point: precision 4
    // with scale 4 reaches 0.9999.
    if (options.scale < 0 || options.scale > options.precision) {
      return error(where + "decimal scale " + std::to_string(options.scale) + " outside 0 to the precision");
    }
  }
  Field f;
  f.name = std::move(name);
  f.type = type;
  f.annotation = annotation;
  f.repetition = repetition;
  // Options that do not apply to the type or annotation are dropped, not refused: a type_length of
  // 8 given for an INT64 field is stored as 0.
  f.type_length = type == PhysicalType::FixedLenByteArray ? options.type_length : 0;
  f.precision = annotation == Annotation::Decimal ? options.precision : 0;
  f.scale = annotation == Annotation::Decimal ? options.scale : 0;
  return f;
}

Result<Schema> Schema::message(std::string name, std::vector<Field> fields) {
  if (name.empty()) return error("a message needs a name");
  if (fields.empty()) return error("message " + name + " has no fields");
  for (const Field& f : fields) {
    // Field is a plain struct that can be filled in without make_field, and a default-built one
    // has an empty name. Only the name and the repetition are tested here; the type, annotation
    // and decimal rules rest on make_field.
    if (f.name.empty() || f.repetition == Repetition::Repeated) return error("message " + name + ": unchecked field");
  }
  return Schema(std::move(name), std::move(fields));
}

// Parquet stores the schema tree as a depth-first list, so the root has to come first and the
// fields follow in column order.
std::vector<SchemaElement> Schema::to_elements() const {
  std::vector<SchemaElement> out;
  out.reserve(fields_.size() + 1);
  SchemaElement root;
  root.name = name_;
  // Tells a reader how many of the following elements belong to the root. The field elements leave
  // their own num_children untouched, being leaves.
  root.num_children = static_cast<int32_t>(fields_.size());
  out.push_back(std::move(root));
  for (const Field& f : fields_) {
    SchemaElement e;
    e.type = f.type;
    e.type_length = f.type_length;
    e.repetition = f.repetition;
    e.name = f.name;
    AnnotationForm form = form_of(f);
    e.converted_type = form.converted;
    e.logical_type = form.logical;
    // Zero for fields that are not decimals, as make_field stored them.
    e.precision = f.precision;
    e.scale = f.scale;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kestrix::replay::parquet
