// FieldNodes: every class's field layout in the compact form the entity update's hot loop
// walks, derived from the demo library's serializers (tessel/entity/field/serializer.h).
// Each node is 32 bytes and a class's nodes lie in one array, children of one node side by
// side; what only the cold paths read (names, the schema field, the decoder's name) lies in a
// parallel array. Built once per send-tables message, annotated by the prop controller's
// walk, then read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/parser/second_pass/fields/decoder.h"
#include "tessel/entity/field/serializer_flattening.h"

namespace kestrix::second_pass {

// Value: one decoded value. Array, Vector: one element node (a fixed array's or a variable
// array's or table's); a Vector's own path reads its length. Serializer: a variable table's
// element, its sub-fields. Pointer: a fixed table, its presence (and type) read at its own path.
// The kinds with children come first: the path walker's step then tests small ranges from 0,
// a few instructions a path fewer in the update loop (measured with callgrind).
enum class FieldNodeKind : uint8_t { Array, Vector, Serializer, Pointer, Value };

struct FieldNode {
  uint32_t first = 0;            // Serializer, Pointer: first sub-field; Array, Vector: the element
  uint32_t count = 0;            // sub-fields (1 for an element)
  uint32_t prop_id = 0;          // base prop id of the value (Value; Vector of values: the element's)
  const tessel::entity::FieldDecoder* value = nullptr;  // reads the node's own value
  uint16_t polymorphic = kNoTypes;  // Pointer: index of its type list in the class's table
  FieldNodeKind kind = FieldNodeKind::Value;
  DecoderKind decoder_kind = DecoderKind::BaseDecoder;  // the name of the node's own decoder
  bool has_leaf = false;         // prop_id and should_parse apply
  bool should_parse = false;
  // How the update loop takes the node's values, as far as the node alone decides: Store and
  // ReadPast are values with a prop id of their own (below the derived ids) and no pointer
  // choice, which the parse keeps (Store) or not (ReadPast); anything else is General.
  enum class Route : uint8_t { General, Store, ReadPast };
  Route route = Route::General;

  static constexpr uint16_t kNoTypes = 0xFFFF;
  bool has_children() const { return kind != FieldNodeKind::Value; }
};
static_assert(sizeof(FieldNode) == 32, "the hot loop's node stays half a cache line");

// What the nodes of one send-tables message point into: the schema, and the decoders by flat
// field index with the fixed ones of element counts and pointers.
struct NodeSchema {
  std::shared_ptr<const tessel::entity::FlattenedSerializers> serializers;
  std::vector<Decoder> decoders;  // by flat field index, listed fields or not
  Decoder count_decoder;          // element counts (a var-u32)
  Decoder pointer_decoder;        // a presence bit
  Decoder typed_pointer_decoder;  // a presence bit and a type index
};

// The cold side of a node, at the node's index.
struct FieldNodeSource {
  const tessel::entity::Field* field = nullptr;  // the schema field (a table element: its table)
  const std::string* serializer_name = nullptr;  // Serializer, Pointer: the child's serializer name
  const Decoder* decoder = nullptr;              // the node's own decoder, named
  std::string full_name;  // Value: the dotted prop path once registered, else the field's name
};

struct ClassNodes {
  std::shared_ptr<const NodeSchema> schema;  // keeps what the nodes point into alive
  std::vector<FieldNode> nodes;
  std::vector<FieldNodeSource> sources;      // one per node
  uint32_t top_first = 0;
  uint32_t top_count = 0;
  // Per polymorphic pointer: the (first, count) sub-field range of type k at position k - 1.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> polymorphic_types;

  const std::string& name_of(const FieldNode& node) const { return sources[index_of(node)].field->var_name; }
  size_t index_of(const FieldNode& node) const { return static_cast<size_t>(&node - nodes.data()); }
};

// Builds the tables of one message's serializers in message order. A serializer's table holds
// its fields, then below each table field a copy of the child's table as it was kept, so a
// child walked on its own brings its prop annotations into parents that are not walked.
class ClassNodesBuilder {
 public:
  // Names the decoders of every flat field in flat-field order, so quantized parameter
  // numbers are handed out in that order.
  ClassNodesBuilder(std::shared_ptr<const tessel::entity::FlattenedSerializers> schema, QuantizedFloatTable& table);

  // The table of message entry `entry`, its values not yet annotated.
  ClassNodes build(size_t entry) const;
  // The table of entry `entry` as the parents built after it copy it.
  void keep(size_t entry, ClassNodes table);
  // Takes the kept table of entry `entry` out, ready for the update loop.
  ClassNodes take(size_t entry);

 private:
  struct Layout;
  const ClassNodes* kept(const tessel::entity::Serializer* core) const;

  std::shared_ptr<const NodeSchema> schema_;
  std::unordered_map<const tessel::entity::Field*, size_t> index_of_;
  // The name of each serializer as its message entry gives it.
  std::unordered_map<const tessel::entity::Serializer*, const std::string*> name_of_;
  std::unordered_map<const tessel::entity::Serializer*, ClassNodes> kept_;
};

// Sets what the update loop derives from the annotations: a Vector of values takes its
// element's prop, a value its route.
void finish_class_nodes(ClassNodes& table);

}  // namespace kestrix::second_pass
