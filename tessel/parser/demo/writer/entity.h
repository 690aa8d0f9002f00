// Entity field rewriting: decodes one entity's field delta, keeps its state in step, offers
// the fields to the rewriters and records each change as an edit for the entity-data rebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tessel/entity/entity.h"
#include "tessel/entity/field/field_state.h"
#include "tessel/entity/field/field_value.h"
#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"
#include "tessel/parser/demo/writer/rewriter.h"
#include "tessel/stream/field_path/field_path.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::parser::demo::writer {

// Bit positions count from the first bit of the message's entity data.
struct DecodedEntityField {
  std::shared_ptr<const std::string> name;
  stream::FieldPath path;
  uint64_t start = 0;  // first bit of the value
  uint64_t end = 0;    // just after the value
};

// A replaced value: the rebuild encodes `value` in place of the input bits [start, end).
// `root` is the entity's state when the edit was made; it decides the type of any
// polymorphic pointer on the path when the value is encoded.
struct FieldReplacement {
  entity::FieldValue value;
  std::shared_ptr<const entity::Serializer> serializer;
  stream::FieldPath path;
  uint64_t start = 0;
  uint64_t end = 0;
  entity::FieldState root;
};

// One field of an input delta, carried by an injection.
struct OriginalEntityField {
  std::optional<entity::FieldValue> replacement;
  stream::FieldPath path;
  uint64_t start = 0;
  uint64_t end = 0;
};

// An update that gains fields: [start, end) covers the input's EndOfPaths op and values.
struct EntityFieldInjection {
  std::vector<OriginalEntityField> input_fields;
  std::vector<std::pair<stream::FieldPath, entity::FieldValue>> injected;  // sorted by path
  std::shared_ptr<const entity::Serializer> serializer;
  stream::FieldPath last_path;  // the delta's last path, the start path when it has none
  uint64_t start = 0;           // position of the input's EndOfPaths op
  uint64_t end = 0;             // just after the input's last value
  entity::FieldState root;
};

// Scratch and edit lists of entity re-encoding, owned by the writer and reused throughout.
struct EntityRewriteState {
  static constexpr size_t kPreallocated = 8192;

  EntityRewriteState() {
    paths.reserve(kPreallocated);
    decoded.reserve(kPreallocated);
    replacements.reserve(kPreallocated);
  }

  std::vector<stream::FieldPath> paths;
  std::vector<DecodedEntityField> decoded;
  std::vector<FieldReplacement> replacements;
  std::vector<EntityFieldInjection> injections;
  stream::FieldPathCodec codec;
};

// What the entity operations need of the writer: its rewriters and its model.
struct EntityOffer {
  std::span<RegisteredRewriter> rewriters;
  const Context& ctx;
  EntityRewriteState& state;
};

// Paths compare component by component as unsigned numbers; a prefix sorts first.
bool field_path_less(const stream::FieldPath& a, const stream::FieldPath& b);
// Same `last` and the same components 0..last.
bool same_field(const stream::FieldPath& a, const stream::FieldPath& b);

// Reads the delta's path list into offer.state.paths; `path_end` is the position of its
// EndOfPaths op. Malformed ops and data that ends early are IoError.
Status read_path_list(stream::SliceReader& reader, const stream::FieldPathCodec& codec,
                      std::vector<stream::FieldPath>& paths, uint64_t& path_end);

// Consumes the entity's field delta from `reader`. With `rewrite`, fields are offered to the
// ENTITY_FIELDS rewriters and every change is appended to the edit lists; with `track`, the
// decoded values are stored in the entity's state. Errors: malformed deltas (IoError) and
// the injection errors "cannot inject unknown entity field {} into {}" and "cannot inject
// entity field already present in delta: {}".
Status rewrite_fields(EntityOffer offer, stream::SliceReader& reader, bool is_update, entity::Entity& entity,
                      bool track, bool rewrite);

// Steps over the delta without keeping its values. The choice of a polymorphic pointer is
// still stored in the entity's state, because later paths of this and later deltas depend on it.
Status skip_original_fields(EntityRewriteState& state, stream::SliceReader& reader, entity::Entity& entity);

}  // namespace tessel::parser::demo::writer
