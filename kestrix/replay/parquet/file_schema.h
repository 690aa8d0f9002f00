// A file's schema as the reader sees it: the top-level fields in order and, for each leaf
// column, its path, physical type, levels and the kind of value its entries become.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/file_metadata.h"
#include "kestrix/replay/parquet/format.h"
#include "kestrix/replay/parquet/parquet_result.h"

namespace kestrix::replay::parquet {

// What one entry of a leaf column becomes (field_value.h has the matching FieldKind).
enum class ValueKind : uint8_t {
  Bool,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Float16,
  Float,
  Double,
  Decimal,
  Text,
  Bytes,
  Date,
  TimeMillis,
  TimeMicros,
  TimeNanos,
  TimestampMillis,
  TimestampMicros,
  TimestampNanos,
};

struct LeafColumn {
  std::vector<std::string> path;
  PhysicalType physical = PhysicalType::Int32;
  int32_t type_length = 0;
  int16_t max_definition_level = 0;
  int16_t max_repetition_level = 0;
  ValueKind kind = ValueKind::Int32;
  int32_t precision = 0;  // Decimal
  int32_t scale = 0;
};

// A top-level field: a plain column, or a nested one (group, list, map) that this library
// recognises but does not decode.
struct TopField {
  enum class Shape : uint8_t { Primitive, Group, List, Map };
  std::string name;
  Shape shape = Shape::Primitive;
  size_t first_leaf = 0;
  size_t leaf_count = 0;
};

struct FileSchema {
  std::string name;
  std::vector<TopField> fields;
  std::vector<LeafColumn> leaves;
};

// Interprets the footer's schema elements (root first, depth-first). Malformed trees (child
// counts beyond the list, leaves without a type, INT96 columns) are refused.
Result<FileSchema> interpret_schema(std::span<const SchemaElement> elements);

const char* value_kind_name(ValueKind kind);

}  // namespace kestrix::replay::parquet
