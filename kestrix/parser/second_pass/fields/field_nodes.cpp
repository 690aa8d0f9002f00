#include "kestrix/parser/second_pass/fields/field_nodes.h"

#include "kestrix/parser/first_pass/prop_controller.h"

namespace kestrix::second_pass {
namespace {

using first_pass::SendTableField;
using first_pass::SendTableFieldKind;

class Builder {
 public:
  explicit Builder(ClassNodes& out) : out_(out) {}

  // Appends the nodes of `fields` side by side, then their subtrees; returns the first index.
  uint32_t add_list(const std::vector<SendTableField>& fields) {
    const auto first = static_cast<uint32_t>(out_.nodes.size());
    out_.nodes.resize(out_.nodes.size() + fields.size());
    for (size_t i = 0; i < fields.size(); ++i) fill(first + static_cast<uint32_t>(i), fields[i]);
    return first;
  }

 private:
  void fill(uint32_t index, const SendTableField& f) {
    FieldNode node;
    node.source = &f;
    node.kind = f.kind;
    switch (f.kind) {
      case SendTableFieldKind::Value:
        node.decoder_kind = f.field_info.decoder.kind;
        node.value = &f.field_info.decoder.value;
        node.has_leaf = true;
        node.should_parse = f.field_info.should_parse;
        node.prop_id = f.field_info.prop_id;
        if (node.prop_id < first_pass::kMyWeaponsBase && node.decoder_kind != DecoderKind::GameModeRulesDecoder)
          node.route = node.should_parse ? FieldNode::Route::Store : FieldNode::Route::ReadPast;
        break;
      case SendTableFieldKind::Array:
      case SendTableFieldKind::Vector: {
        node.decoder_kind = DecoderKind::UnsignedDecoder;
        node.value = &f.decoder.value;
        const SendTableField& e = f.element_node();
        if (f.kind == SendTableFieldKind::Vector && e.kind == SendTableFieldKind::Value) {
          node.has_leaf = true;
          node.should_parse = e.field_info.should_parse;
          node.prop_id = e.field_info.prop_id;
        }
        node.first = add_list(f.element);
        node.count = 1;
        break;
      }
      case SendTableFieldKind::Serializer:
        node.first = add_list(f.child().fields);
        node.count = static_cast<uint32_t>(f.child().fields.size());
        break;
      case SendTableFieldKind::Pointer: {
        node.decoder_kind = f.decoder.kind;
        node.value = &f.decoder.value;
        node.first = add_list(f.child().fields);
        node.count = static_cast<uint32_t>(f.child().fields.size());
        if (!f.polymorphic_types.empty()) {
          std::vector<std::pair<uint32_t, uint32_t>> types;
          for (const auto& type : f.polymorphic_types)
            types.emplace_back(add_list(type.fields), static_cast<uint32_t>(type.fields.size()));
          node.polymorphic = static_cast<uint16_t>(out_.polymorphic_types.size());
          out_.polymorphic_types.push_back(std::move(types));
        }
        break;
      }
      case SendTableFieldKind::None: break;
    }
    out_.nodes[index] = node;
  }

  ClassNodes& out_;
};

}  // namespace

std::shared_ptr<const FieldNodeTable> build_field_nodes(const first_pass::ClassTable& classes) {
  auto table = std::make_shared<FieldNodeTable>(classes.size());
  for (size_t c = 0; c < classes.size(); ++c) {
    ClassNodes& out = (*table)[c];
    Builder builder(out);
    out.top_count = static_cast<uint32_t>(classes[c].serializer.fields.size());
    out.top_first = builder.add_list(classes[c].serializer.fields);
  }
  return table;
}

}  // namespace kestrix::second_pass
