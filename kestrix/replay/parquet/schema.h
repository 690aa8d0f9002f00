// Schemas the writer takes: a message of flat fields, each with a physical type, an optional
// annotation and a repetition. make_field refuses combinations a reader could not make sense
// of; the message's footer form is built once by to_elements().
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/file_metadata.h"
#include "kestrix/replay/parquet/format.h"
#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet {

// What a field's values mean beyond their physical type. Each is written both as the logical
// type and, where one exists, as the matching converted type, so old and new readers agree.
enum class Annotation : uint8_t {
  None,
  String,  // BYTE_ARRAY holding UTF-8
  Json,    // BYTE_ARRAY holding JSON text
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Date,             // INT32 days since 1970-01-01
  TimeMillis,       // INT32 milliseconds since midnight
  TimeMicros,       // INT64 microseconds since midnight
  TimestampMillis,  // INT64 milliseconds since the epoch (UTC)
  TimestampMicros,  // INT64 microseconds since the epoch (UTC)
  Float16,          // FIXED_LEN_BYTE_ARRAY(2), IEEE half, little-endian
  Decimal,          // INT32, INT64, FIXED_LEN_BYTE_ARRAY or BYTE_ARRAY; precision and scale
};

const char* annotation_name(Annotation annotation);

struct Field {
  std::string name;
  PhysicalType type = PhysicalType::Int32;
  Annotation annotation = Annotation::None;
  Repetition repetition = Repetition::Optional;
  int32_t type_length = 0;  // FIXED_LEN_BYTE_ARRAY only
  int32_t precision = 0;    // Decimal only
  int32_t scale = 0;
};

struct FieldOptions {
  int32_t type_length = 0;
  int32_t precision = 0;
  int32_t scale = 0;
};

// A checked field. Repeated fields are refused: this library writes flat schemas only.
Result<Field> make_field(std::string name, PhysicalType type, Annotation annotation, Repetition repetition,
                         FieldOptions options = {});

class Schema {
 public:
  // A message over checked fields; it needs a name and at least one field.
  static Result<Schema> message(std::string name, std::vector<Field> fields);

  const std::string& name() const { return name_; }
  std::span<const Field> fields() const { return fields_; }
  // The root element followed by one element per field.
  std::vector<SchemaElement> to_elements() const;

 private:
  Schema(std::string name, std::vector<Field> fields) : name_(std::move(name)), fields_(std::move(fields)) {}

  std::string name_;
  std::vector<Field> fields_;
};

}  // namespace kestrix::replay::parquet
