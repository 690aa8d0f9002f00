/*
 * Turns one message's flattened serializers into flat node arrays, one per class, in which a
 * parent holds its own copy of a child's subtree. build() lays a class out and copies in the
 * children already handed to keep(); take() removes a kept table and derives the last node fields
 * from its annotations. So a child must be kept before a parent is built, and taken after the last
 * parent that needs it. Nodes name their children by index, so a copied subtree needs its indices
 * shifted, while decoder pointers lead into the one NodeSchema the tables share.
 */
#include "kestrix/parser/second_pass/fields/field_nodes.h"

#include <tuple>

#include "kestrix/parser/first_pass/prop_ids.h"

namespace kestrix::second_pass {

using tessel::entity::Field;
using tessel::entity::FieldDecoder;
using tessel::entity::FieldDecoderKind;
using tessel::entity::FieldModelKind;
using tessel::entity::Serializer;

ClassNodesBuilder::ClassNodesBuilder(std::shared_ptr<const tessel::entity::FlattenedSerializers> schema,
                                     QuantizedFloatTable& table) {
  auto nodes = std::make_shared<NodeSchema>();
  nodes->decoders.reserve(schema->value_decoders.size());
  for (const FieldDecoder& value : schema->value_decoders) nodes->decoders.push_back(describe_decoder(value, &table));
  nodes->count_decoder = unsigned_decoder();
  nodes->pointer_decoder = describe_decoder(FieldDecoder(FieldDecoderKind::BoolBit), nullptr);
  nodes->typed_pointer_decoder = describe_decoder(FieldDecoder(FieldDecoderKind::PointerFlag), nullptr);
  // A null slot is skipped but still uses up its i, so the stored index matches the field's place
  // in nodes->decoders.
  for (size_t i = 0; i < schema->fields.size(); ++i)
    if (schema->fields[i]) index_of_.emplace(schema->fields[i].get(), i);
  // The map points at name strings inside the schema, which nodes->serializers then keeps alive.
  // That move comes last because it leaves `schema` null.
  for (const auto& [name, core] : schema->serializers) name_of_.emplace(core.get(), &name);
  nodes->serializers = std::move(schema);
  schema_ = std::move(nodes);
}

// Appends the nodes of field lists side by side, then below each the subtree it holds: a
// value's element, or a copy of the kept table of the serializer a table field holds.
struct ClassNodesBuilder::Layout {
  const ClassNodesBuilder& builder;
  ClassNodes& out;

  // Claims the slots of all siblings before filling any, so they stay adjacent while fill()
  // appends what lies below them. With three fields on an empty table the siblings take 0 to 2,
  // and if only the second is an array, its element lands at 3.
  uint32_t add_fields(const std::vector<std::shared_ptr<const Field>>& fields) {
    const auto first = static_cast<uint32_t>(out.nodes.size());
    out.nodes.resize(out.nodes.size() + fields.size());
    out.sources.resize(out.nodes.size());
    for (size_t i = 0; i < fields.size(); ++i) fill(first + static_cast<uint32_t>(i), *fields[i]);
    return first;
  }

  uint32_t add_node(FieldNode node, FieldNodeSource source) {
    out.nodes.push_back(node);
    out.sources.push_back(std::move(source));
    return static_cast<uint32_t>(out.nodes.size() - 1);
  }

  // A value named by its field, not yet registered.
  std::pair<FieldNode, FieldNodeSource> value_of(const Field& f) const {
    const Decoder& decoder = builder.schema_->decoders[builder.index_of_.at(&f)];
    FieldNode node;
    node.kind = FieldNodeKind::Value;
    node.value = &decoder.value;
    node.decoder_kind = decoder.kind;
    node.has_leaf = true;
    return {node, FieldNodeSource{&f, nullptr, &decoder, f.var_name}};
  }

  // The copy of `core`'s kept table at the end; returns its (first, count) range.
  std::pair<uint32_t, uint32_t> add_child(const Serializer* core) {
    // A child not kept before this build gives an empty range: the parent gets a node without
    // sub-fields, not an error.
    const ClassNodes* child = builder.kept(core);
    if (child == nullptr) return {static_cast<uint32_t>(out.nodes.size()), 0};
    const auto base = static_cast<uint32_t>(out.nodes.size());
    const auto type_base = static_cast<uint16_t>(out.polymorphic_types.size());
    for (FieldNode node : child->nodes) {
      // `first` counts from the start of the child's own array, so it moves by what `out` already
      // held: with base 10, 3 becomes 13. The loop changes copies, which leaves the kept table fit
      // for the next parent.
      if (node.has_children()) node.first += base;
      if (node.polymorphic != FieldNode::kNoTypes) node.polymorphic = static_cast<uint16_t>(node.polymorphic + type_base);
      out.nodes.push_back(node);
    }
    out.sources.insert(out.sources.end(), child->sources.begin(), child->sources.end());
    for (auto types : child->polymorphic_types) {
      for (auto& range : types) range.first += base;
      out.polymorphic_types.push_back(std::move(types));
    }
    return {base + child->top_first, child->top_count};
  }

  // Works on a local node and stores it by index at the end, because add_node() and add_child()
  // grow out.nodes and may move it, which would leave a reference to the slot dangling. Arrays and
  // vectors keep the count decoder set here; the other cases replace it.
  void fill(uint32_t index, const Field& f) {
    const NodeSchema& schema = *builder.schema_;
    FieldNode node;
    FieldNodeSource source{&f, nullptr, &schema.count_decoder, {}};
    node.decoder_kind = DecoderKind::UnsignedDecoder;
    node.value = &schema.count_decoder.value;
    switch (f.model.kind) {
      case FieldModelKind::Simple: std::tie(node, source) = value_of(f); break;
      case FieldModelKind::FixedArray:
      case FieldModelKind::VariableArray: {
        node.kind = f.model.kind == FieldModelKind::FixedArray ? FieldNodeKind::Array : FieldNodeKind::Vector;
        auto [element, element_source] = value_of(f);
        node.first = add_node(element, std::move(element_source));
        node.count = 1;
        break;
      }
      case FieldModelKind::VariableTable: {
        node.kind = FieldNodeKind::Vector;
        FieldNode element;
        element.kind = FieldNodeKind::Serializer;
        // The element takes its slot before its sub-fields are appended, but their range is known
        // only afterwards, so a placeholder goes in first and is overwritten at `at`.
        const uint32_t at = add_node(element, FieldNodeSource{&f, name_of(f.model.serializer.get()), nullptr, {}});
        std::tie(element.first, element.count) = add_child(f.model.serializer.get());
        out.nodes[at] = element;
        node.first = at;
        node.count = 1;
        break;
      }
      case FieldModelKind::FixedTable: {
        node.kind = FieldNodeKind::Pointer;
        // A pointer that may hold one of several types carries a type index after its
        // presence bit, as the game-mode rules pointer does: both read presence + ubitvar.
        const bool typed = f.is_polymorphic_pointer() || f.decoder.kind() == FieldDecoderKind::PointerFlag;
        const Decoder& decoder = typed ? schema.typed_pointer_decoder : schema.pointer_decoder;
        node.value = &decoder.value;
        node.decoder_kind = decoder.kind;
        source = FieldNodeSource{&f, name_of(f.model.serializer.get()), &decoder, {}};
        std::tie(node.first, node.count) = add_child(f.model.serializer.get());
        if (!f.polymorphic_types.empty()) {
          std::vector<std::pair<uint32_t, uint32_t>> types;
          for (const auto& type : f.polymorphic_types) types.push_back(add_child(type.get()));
          // Read after the loop, since the copied types may bring type lists of their own: if
          // there were none and the copies add two, this pointer's list gets index 2.
          node.polymorphic = static_cast<uint16_t>(out.polymorphic_types.size());
          out.polymorphic_types.push_back(std::move(types));
        }
        break;
      }
    }
    out.nodes[index] = node;
    out.sources[index] = std::move(source);
  }

  const std::string* name_of(const Serializer* core) const {
    static const std::string kUnnamed;
    auto it = builder.name_of_.find(core);
    return it == builder.name_of_.end() ? &kUnnamed : it->second;
  }
};

// Stores nothing in the builder, so parents see the result only once it is passed to keep().
// `entry` has to be below the number of serializers in the message.
ClassNodes ClassNodesBuilder::build(size_t entry) const {
  ClassNodes out;
  out.schema = schema_;
  Layout layout{*this, out};
  const Serializer& core = *schema_->serializers->serializers[entry].second;
  out.top_count = static_cast<uint32_t>(core.fields.size());
  out.top_first = layout.add_fields(core.fields);
  return out;
}

void ClassNodesBuilder::keep(size_t entry, ClassNodes table) {
  kept_.insert_or_assign(schema_->serializers->serializers[entry].second.get(), std::move(table));
}

// From here on the serializer counts as not kept: a parent built later gets an empty range for it,
// and a second take() returns a default table with a null schema.
ClassNodes ClassNodesBuilder::take(size_t entry) {
  auto it = kept_.find(schema_->serializers->serializers[entry].second.get());
  if (it == kept_.end()) return {};
  ClassNodes out = std::move(it->second);
  kept_.erase(it);
  finish_class_nodes(out);
  return out;
}

const ClassNodes* ClassNodesBuilder::kept(const Serializer* core) const {
  auto it = kept_.find(core);
  return it == kept_.end() ? nullptr : &it->second;
}

void finish_class_nodes(ClassNodes& table) {
  for (FieldNode& node : table.nodes) {
    if (node.kind == FieldNodeKind::Value) {
      // General is the fallback: a prop id at or above kMyWeaponsBase, or the game mode rules
      // decoder, leaves it in place whatever should_parse says.
      node.route = FieldNode::Route::General;
      if (node.prop_id < first_pass::kMyWeaponsBase && node.decoder_kind != DecoderKind::GameModeRulesDecoder)
        node.route = node.should_parse ? FieldNode::Route::Store : FieldNode::Route::ReadPast;
    } else if (node.kind == FieldNodeKind::Vector && table.nodes[node.first].kind == FieldNodeKind::Value) {
      // The element's annotations were set before this pass, so it does not matter that its slot
      // comes after the vector's.
      const FieldNode& element = table.nodes[node.first];
      node.has_leaf = true;
      node.should_parse = element.should_parse;
      node.prop_id = element.prop_id;
    }
  }
}

}  // namespace kestrix::second_pass
