// Serializer: the ordered field tree of one class or nested structure, with the translations
// between paths and dotted names (cached), the type and decoder of a path and path listing.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tessel/entity/field/field.h"
#include "tessel/error.h"
#include "tessel/stream/field_path/field_path.h"

namespace tessel::entity {

class FieldState;

// Where a path ends in the tree and what reads the value there.
struct FieldLookup {
  const Field* field = nullptr;            // the field the path ends at
  const FieldDecoder* decoder = nullptr;   // decoder of the value at the path (its skip and
                                           // decode consume exactly the value's bits)
  bool pointer_with_types = false;         // value is a presence bit plus a type index that
                                           // decode_into/encode_value keep in the state
  bool element = false;                    // path addresses a variable-array element
};

// Single-threaded: const lookups fill the caches without a lock. `fields` is normally filled
// once, before the first lookup; the lookup table is rebuilt when `fields` changes after all.
class Serializer {
 public:
  Serializer() = default;
  Serializer(const Serializer&) = delete;
  Serializer& operator=(const Serializer&) = delete;

  // Component j of a path selects fields[j].
  std::vector<std::shared_ptr<const Field>> fields;

  // Walks `path` as the field reader does. `root` is the state the path lives in; it decides
  // which type a polymorphic pointer on the way holds (null: declared types). Returns false
  // when a component selects no field or the walk leaves the 7 components.
  bool lookup(const stream::FieldPath& path, const FieldState* root, FieldLookup& out) const;

  // Cache hint: pulls in the start of the lookup table, whose bounds every lookup reads.
  void prefetch() const { __builtin_prefetch(table_.data()); }
  // Dotted name of the path ("m_Attributes.0002.m_iAttributeDefinitionIndex"). Names of
  // paths that cross no polymorphic pointer are cached, so repeated calls share one text.
  // A component selecting no field shows as "#<component>" and ends the name.
  std::shared_ptr<const std::string> get_name(const stream::FieldPath& path, const FieldState* root = nullptr) const;
  // Path of a dotted name, or NoFieldPath. Resolved names are cached by name only: a lookup
  // never changes what get_name returns for a path.
  Result<stream::FieldPath> get_path(std::string_view name, const FieldState* root = nullptr) const;
  // Type of the value at the path: the element type for a variable-array element, else the
  // field's type. Null when the path leads to no field.
  const FieldType* get_type(const stream::FieldPath& path, const FieldState* root = nullptr) const;

  // Every path that `state` holds below this serializer's fields, from the start path,
  // depth first, fields in list order, elements in index order.
  std::vector<stream::FieldPath> get_paths(const FieldState& state) const;
  // Appends the paths of this serializer's fields; component `last` of `path` is set to each
  // field index in turn, `node` is the state node holding the fields as children (may be null).
  void get_paths(stream::FieldPath& path, const FieldState* node, std::vector<stream::FieldPath>& out) const;

  // Decodes the value at `path` from `reader` and stores it in `root` (a polymorphic pointer's
  // type index included). IoError "malformed field path ..." when the path leads to no field
  // (nothing is read then), or when a type index names no listed type.
  Status decode_into(const stream::FieldPath& path, stream::SliceReader& reader, FieldState& root) const;
  // The same without building an error: false on failure (decode_error then tells why). The
  // per-field form of the field reader; a Status return costs a zero-filled error slot per call.
  [[nodiscard]] bool decode_field(const stream::FieldPath& path, stream::SliceReader& reader, FieldState& root,
                                  uint32_t& bad_type_index) const;
  // decode_field over a list of paths, in order; returns the index of the first path that
  // fails (paths.size() when none does). One call per delta keeps the walk, the node write
  // and the decoder dispatch in one loop.
  size_t decode_fields(std::span<const stream::FieldPath> paths, stream::SliceReader& reader, FieldState& root,
                       uint32_t& bad_type_index) const;
  ParserError decode_error(const stream::FieldPath& path, const FieldState& root, uint32_t bad_type_index) const;
  // Encodes `value` as the field at `path` is written, taking a polymorphic pointer's type
  // index from `root`. Errors: the decoder's wrong-kind errors, IoError for a path that
  // leads to no field.
  Status encode_value(const stream::FieldPath& path, const FieldValue& value, const FieldState* root,
                      stream::BitstreamWriter& writer) const;

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  bool resolve_name(std::string_view name, const FieldState* root, stream::FieldPath& path, bool& cacheable) const;

  // What the delta loop needs of fields[j], packed into one array with a copy of the value
  // decoder: walking shared Field objects scattered over the heap cost a cache miss or two
  // per path, far more than the walk itself.
  struct LookupEntry {
    // Not owning: an owning copy would keep fields alive past their serializer through
    // pointer cycles of recursive types. Compared with fields[j] on every lookup.
    const Field* field = nullptr;
    const Serializer* child = nullptr;         // VariableTable element / FixedTable declared child
    const FieldDecoder* element = nullptr;     // VariableArray element decoder
    FieldModelKind kind = FieldModelKind::Simple;
    bool typed = false;                        // polymorphic pointer
    FieldDecoder decoder;                      // decoder of the field's own path
  };
  const std::vector<LookupEntry>& lookup_table() const {
    if (table_.size() != fields.size()) [[unlikely]] build_lookup_table();
    return table_;
  }
  void build_lookup_table() const;

  // Where a walk down the tree ends: the entry of the field the path ends at or passes below,
  // the decoder of the value at the path, the serializer listing the field and the field's
  // component. `element` marks a variable-array element.
  struct PathEnd {
    const LookupEntry* entry = nullptr;
    const FieldDecoder* decoder = nullptr;
    const Serializer* serializer = nullptr;
    size_t depth = 0;
    bool element = false;
  };
  // The one walk of a path down the tree (path.last at most kMaxLast, checked by the caller).
  // `Steps` says how an entry is taken from a serializer's table (entry), how a component
  // steps a state beside the walk (enter) and which state node decides a polymorphic
  // pointer's type (pointer_node), and whether a walk may end at a typed pointer
  // (kTypedEnds); false when any of them refuses or a component selects no field.
  // LookupSteps only reads the tree; StateSteps also steps the state node by node; NameSteps
  // writes the dotted name of what it passes.
  template <class Steps>
  bool walk(const stream::FieldPath& path, Steps& steps, PathEnd& end) const;
  struct LookupSteps;
  struct StateSteps;
  struct NameSteps;
  bool lookup_inline(const stream::FieldPath& path, const FieldState* root, FieldLookup& out) const;
  bool decode_field_inline(const stream::FieldPath& path, stream::SliceReader& reader, FieldState& root,
                           uint32_t& bad_type_index) const;
  // The common case in one walk down both trees: every table is built and current, every
  // state node on the way exists and is owned, and the value is not a typed pointer. Returns
  // the value's decoder and node without touching either tree, or false for the two-walk form.
  // Where a path's last component is resolved: in `serializer`'s table (the path ends at a
  // field) or, when null, below a field whose values all use `decoder`; `parent` is the state
  // node of the path's other components.
  struct WalkContext {
    const Serializer* serializer = nullptr;
    const FieldDecoder* decoder = nullptr;
    FieldState* parent = nullptr;
  };
  bool find_existing(const stream::FieldPath& path, FieldState& root, const FieldDecoder*& decoder,
                     FieldState*& node, WalkContext& context) const;
  bool last_step(const stream::FieldPath& path, const WalkContext& context, const FieldDecoder*& decoder,
                 FieldState*& node) const;

  mutable std::vector<LookupEntry> table_;

  mutable std::unordered_map<std::string, stream::FieldPath, TextHash, std::equal_to<>> path_cache_;
  mutable std::unordered_map<stream::FieldPath, std::shared_ptr<const std::string>, stream::FieldPathHash>
      name_cache_;
};

}  // namespace tessel::entity
