/*
 * Turns the footer's flat, depth-first list of schema elements into top-level fields and leaf
 * columns. interpret_schema checks the root, notes the shape of each of its children and has a
 * Walker consume that child's subtree. The two share the Walker's cursor and the FileSchema being
 * filled: a field's leaves are simply those added during its walk. At each leaf, value_kind_of
 * settles physical type and annotations into one value kind. An error at any point abandons the
 * whole schema.
 */
#include "kestrix/replay/parquet/file_schema.h"

namespace kestrix::replay::parquet {

namespace {

using LK = LogicalType::Kind;

// Schema trees deeper than this are refused (nesting that deep is never meaningful here).
constexpr int kMaxSchemaDepth = 64;

// Needs e.type to be set, since it is dereferenced unchecked; walk() calls this only for elements
// that have one. Where decimals are possible, either annotation is enough and outranks the rest.
// An integer logical type is tried before the converted type: INT32 with a logical unsigned 8-bit
// integer and a converted Int16 gives UInt8. Annotations that don't suit the physical type are
// ignored, so Utf8 on INT32 still reads as Int32.
Result<ValueKind> value_kind_of(const SchemaElement& e) {
  const LogicalType& l = e.logical_type;
  const std::optional<ConvertedType> c = e.converted_type;
  const bool decimal = l.kind == LK::Decimal || c == ConvertedType::Decimal;
  const std::string where = "column " + e.name + ": ";
  switch (*e.type) {
    case PhysicalType::Boolean:
      return ValueKind::Bool;
    case PhysicalType::Int32:
      if (decimal) return ValueKind::Decimal;
      if (l.kind == LK::Integer) {
        const bool s = l.is_signed;
        switch (l.bit_width) {
          case 8: return s ? ValueKind::Int8 : ValueKind::UInt8;
          case 16: return s ? ValueKind::Int16 : ValueKind::UInt16;
          case 32: return s ? ValueKind::Int32 : ValueKind::UInt32;
          default: return error(where + "integer width " + std::to_string(l.bit_width) + " on INT32");
        }
      }
      if (l.kind == LK::Date || c == ConvertedType::Date) return ValueKind::Date;
      if ((l.kind == LK::Time && l.unit == TimeUnit::Millis) || c == ConvertedType::TimeMillis) {
        return ValueKind::TimeMillis;
      }
      if (c == ConvertedType::Int8) return ValueKind::Int8;
      if (c == ConvertedType::Int16) return ValueKind::Int16;
      if (c == ConvertedType::Uint8) return ValueKind::UInt8;
      if (c == ConvertedType::Uint16) return ValueKind::UInt16;
      if (c == ConvertedType::Uint32) return ValueKind::UInt32;
      // Also the result for ConvertedType::Int32, which needs no test of its own.
      return ValueKind::Int32;
    case PhysicalType::Int64:
      if (decimal) return ValueKind::Decimal;
      if (l.kind == LK::Integer) {
        if (l.bit_width != 64) return error(where + "integer width " + std::to_string(l.bit_width) + " on INT64");
        return l.is_signed ? ValueKind::Int64 : ValueKind::UInt64;
      }
      if (l.kind == LK::Time) {
        return l.unit == TimeUnit::Nanos ? ValueKind::TimeNanos : ValueKind::TimeMicros;
      }
      if (l.kind == LK::Timestamp) {
        switch (l.unit) {
          case TimeUnit::Millis: return ValueKind::TimestampMillis;
          case TimeUnit::Micros: return ValueKind::TimestampMicros;
          case TimeUnit::Nanos: return ValueKind::TimestampNanos;
        }
      }
      if (c == ConvertedType::TimeMicros) return ValueKind::TimeMicros;
      if (c == ConvertedType::TimestampMillis) return ValueKind::TimestampMillis;
      if (c == ConvertedType::TimestampMicros) return ValueKind::TimestampMicros;
      if (c == ConvertedType::Uint64) return ValueKind::UInt64;
      return ValueKind::Int64;
    case PhysicalType::Int96:
      return error(where + "physical type INT96 is not supported");
    case PhysicalType::Float:
      return ValueKind::Float;
    case PhysicalType::Double:
      return ValueKind::Double;
    case PhysicalType::ByteArray:
      if (decimal) return ValueKind::Decimal;
      // Only these annotations promise text. Bson and unannotated byte arrays stay raw Bytes.
      if (l.kind == LK::String || l.kind == LK::Enum || l.kind == LK::Json || c == ConvertedType::Utf8 ||
          c == ConvertedType::Enum || c == ConvertedType::Json) {
        return ValueKind::Text;
      }
      return ValueKind::Bytes;
    case PhysicalType::FixedLenByteArray:
      // Checked ahead of the annotations, so that decimals and plain bytes also have a usable
      // entry width.
      if (e.type_length <= 0) return error(where + "FIXED_LEN_BYTE_ARRAY without a positive length");
      if (l.kind == LK::Float16) {
        if (e.type_length != 2) return error(where + "FLOAT16 needs FIXED_LEN_BYTE_ARRAY(2)");
        return ValueKind::Float16;
      }
      if (decimal) return ValueKind::Decimal;
      return ValueKind::Bytes;
  }
  // Every case above returns, so only a number outside the enumeration gets here.
  return error(where + "unknown physical type");
}

// Recursive descent over the element list with one cursor that only moves forward. It keeps a view
// of the elements and a reference to the output, so both must outlive it.
class Walker {
 public:
  Walker(std::span<const SchemaElement> elements, FileSchema& out) : elements_(elements), out_(out) {}

  // Walks the element at next_ and its subtree. `path` holds the names above it.
  Status walk(int depth, int16_t def, int16_t rep, std::vector<std::string>& path) {
    // Bounds the recursion on hostile or broken input. Top-level fields start at depth 1, so 64
    // levels below the root pass and the 65th is refused.
    if (depth > kMaxSchemaDepth) return error("schema nests too deep");
    if (next_ >= elements_.size()) return error("schema: child count beyond the element list");
    // The cursor moves before any child is visited, so the first child's call starts on the
    // element right after its parent.
    const SchemaElement& e = elements_[next_++];
    const Repetition repetition = e.repetition.value_or(Repetition::Required);
    // def and rep are by-value parameters, so a raise here reaches this element's subtree but not
    // its siblings. For an optional group holding a repeated group holding a required leaf, def
    // goes 1, 2, 2 and rep goes 0, 1, 1.
    if (repetition != Repetition::Required) ++def;
    if (repetition == Repetition::Repeated) ++rep;
    path.push_back(e.name);
    if (e.type) {
      if (e.num_children > 0) return error("schema: column " + e.name + " has both a type and children");
      LeafColumn leaf;
      // A copy, because the shared path is popped and reused for the next sibling.
      leaf.path = path;
      leaf.physical = *e.type;
      leaf.type_length = e.type_length;
      leaf.max_definition_level = def;
      leaf.max_repetition_level = rep;
      Result<ValueKind> kind = value_kind_of(e);
      if (!kind) return std::move(kind).error();
      leaf.kind = *kind;
      // Precision and scale are taken as a pair from one annotation, never mixed. For other kinds
      // they carry whatever the element held and mean nothing.
      const bool logical_decimal = e.logical_type.kind == LK::Decimal;
      leaf.precision = logical_decimal ? e.logical_type.precision : e.precision;
      leaf.scale = logical_decimal ? e.logical_type.scale : e.scale;
      out_.leaves.push_back(std::move(leaf));
    } else {
      if (e.num_children <= 0) return error("schema: group " + e.name + " has no children");
      // next_ is already past this group, so the difference is the number of elements left and
      // cannot wrap. With 6 elements and the group at index 3, next_ is 4 and at most 2 children
      // fit. Deeper descendants may still run out, which the check at the top of walk() catches.
      if (static_cast<size_t>(e.num_children) > elements_.size() - next_) {
        return error("schema: group " + e.name + " claims more children than the schema holds");
      }
      for (int32_t i = 0; i < e.num_children; ++i) VANTORA_TRY(walk(depth + 1, def, rep, path));
    }
    // Skipped on the error returns above, which leaves path unbalanced; that is harmless because
    // the caller gives up on the first error.
    path.pop_back();
    return ok();
  }

  // Public because interpret_schema starts it past the root and reads it between walks.
  size_t next_ = 0;

 private:
  std::span<const SchemaElement> elements_;
  FileSchema& out_;
};

// Annotations come before repetition, so a repeated field marked as a map is a Map, not a List.
// Only the field's own element is examined; the layout below it is not verified.
TopField::Shape shape_of(const SchemaElement& e) {
  if (e.logical_type.kind == LK::List || e.converted_type == ConvertedType::List) return TopField::Shape::List;
  if (e.logical_type.kind == LK::Map || e.converted_type == ConvertedType::Map ||
      e.converted_type == ConvertedType::MapKeyValue) {
    return TopField::Shape::Map;
  }
  if (e.repetition == Repetition::Repeated) return TopField::Shape::List;  // a bare repeated field
  return e.type ? TopField::Shape::Primitive : TopField::Shape::Group;
}

}  // namespace

Result<FileSchema> interpret_schema(std::span<const SchemaElement> elements) {
  if (elements.empty()) return error("schema: no root element");
  const SchemaElement& root = elements[0];
  if (root.type) return error("schema: the root is not a group");
  // The list is known to be non-empty, so size() - 1 cannot wrap. The check also bounds the
  // reserve below. A root with zero children is accepted if nothing follows it.
  if (root.num_children < 0 || static_cast<size_t>(root.num_children) > elements.size() - 1) {
    return error("schema: the root claims more children than the schema holds");
  }
  FileSchema schema;
  schema.name = root.name;
  schema.fields.reserve(static_cast<size_t>(root.num_children));
  Walker walker(elements, schema);
  // The root is skipped: it adds neither a name to the paths nor a level.
  walker.next_ = 1;
  std::vector<std::string> path;
  for (int32_t i = 0; i < root.num_children; ++i) {
    // walk() makes the same check, but the element is already read here before that call.
    if (walker.next_ >= elements.size()) return error("schema: child count beyond the element list");
    TopField field;
    const SchemaElement& e = elements[walker.next_];
    field.name = e.name;
    field.shape = shape_of(e);
    // A field's leaves are contiguous, so a start and a count describe them. For a column followed
    // by a group {x, y}, the group gets first_leaf 1 and leaf_count 2.
    field.first_leaf = schema.leaves.size();
    VANTORA_TRY(walker.walk(1, 0, 0, path));
    field.leaf_count = schema.leaves.size() - field.first_leaf;
    schema.fields.push_back(std::move(field));
  }
  // Catches child counts that are too small, just as the earlier checks catch those too large.
  if (walker.next_ != elements.size()) return error("schema: elements left over after the root's children");
  return schema;
}

// The names are not always the enumerators' own: Int8 gives "Byte" and Text gives "Str". Tests
// compare against these strings, so changing one changes expected output.
const char* value_kind_name(ValueKind kind) {
  switch (kind) {
    case ValueKind::Bool: return "Bool";
    case ValueKind::Int8: return "Byte";
    case ValueKind::Int16: return "Short";
    case ValueKind::Int32: return "Int";
    case ValueKind::Int64: return "Long";
    case ValueKind::UInt8: return "UByte";
    case ValueKind::UInt16: return "UShort";
    case ValueKind::UInt32: return "UInt";
    case ValueKind::UInt64: return "ULong";
    case ValueKind::Float16: return "Float16";
    case ValueKind::Float: return "Float";
    case ValueKind::Double: return "Double";
    case ValueKind::Decimal: return "Decimal";
    case ValueKind::Text: return "Str";
    case ValueKind::Bytes: return "Bytes";
    case ValueKind::Date: return "Date";
    case ValueKind::TimeMillis: return "TimeMillis";
    case ValueKind::TimeMicros: return "TimeMicros";
    case ValueKind::TimeNanos: return "TimeNanos";
    case ValueKind::TimestampMillis: return "TimestampMillis";
    case ValueKind::TimestampMicros: return "TimestampMicros";
    case ValueKind::TimestampNanos: return "TimestampNanos";
  }
  return "?";
}

}  // namespace kestrix::replay::parquet
