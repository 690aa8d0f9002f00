#include "dezi_zizozude_verizure/verify/cosmetic_state.h"

#include <bit>
#include <memory>
#include <vector>

#include "dezi_zizozude_verizure/entity/entity_fields.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"

namespace dezi::verify {
namespace {

using tessel::entity::Entity;
using tessel::entity::FieldValue;
namespace ef = dezi::entity;

// A value's debug description, rendered compactly or one member per line.
struct Node {
  enum class Type : uint8_t { Atom, Struct, Tuple, Map, List } type = Type::Atom;
  std::string text;                            // atom text, or the struct/tuple name
  std::vector<std::pair<std::string, Node>> members;  // struct fields / rendered map keys
  std::vector<Node> items;                     // tuple and list items
};

Node atom(std::string text) { return Node{Node::Type::Atom, std::move(text), {}, {}}; }
template <typename T>
Node opt(const std::optional<T>& v, Node (*f)(const T&)) {
  if (!v) return atom("None");
  Node n{Node::Type::Tuple, "Some", {}, {}};
  n.items.push_back(f(*v));
  return n;
}
template <typename T>
Node num(const T& v) {
  return atom(std::to_string(v));
}
Node num8(const uint8_t& v) { return atom(std::to_string(unsigned{v})); }
Node boolean(const bool& v) { return atom(v ? "true" : "false"); }
Node quoted(const std::string& v) { return atom(text::debug_quoted(v)); }

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

void render(const Node& n, bool pretty, int depth, std::string& out) {
  auto open_close = [&](const char* open, const char* close, size_t count, auto&& each) {
    out += open;
    if (count == 0) {
      out += close;
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (pretty) {
        out += '\n';
        indent(out, depth + 1);
      } else if (i > 0) {
        out += ", ";
      }
      each(i);
      if (pretty) out += ',';
    }
    if (pretty) {
      out += '\n';
      indent(out, depth);
    }
    out += close;
  };
  switch (n.type) {
    case Node::Type::Atom:
      out += n.text;
      return;
    case Node::Type::Struct:
      out += n.text;
      if (n.members.empty()) return;
      out += ' ';
      open_close(pretty ? "{" : "{ ", pretty ? "}" : " }", n.members.size(), [&](size_t i) {
        out += n.members[i].first;
        out += ": ";
        render(n.members[i].second, pretty, depth + 1, out);
      });
      return;
    case Node::Type::Tuple:
      out += n.text;
      open_close("(", ")", n.items.size(), [&](size_t i) { render(n.items[i], pretty, depth + 1, out); });
      return;
    case Node::Type::Map:
      open_close("{", "}", n.members.size(), [&](size_t i) {
        out += n.members[i].first;
        out += ": ";
        render(n.members[i].second, pretty, depth + 1, out);
      });
      return;
    case Node::Type::List:
      open_close("[", "]", n.items.size(), [&](size_t i) { render(n.items[i], pretty, depth + 1, out); });
      return;
  }
}

Node value_node(const SnapshotValue& value) {
  Node n{Node::Type::Tuple, tessel::entity::field_value_kind_name(value.kind()), {}, {}};
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, bool>) {
          n.items.push_back(boolean(p));
        } else if constexpr (std::is_same_v<T, std::string>) {
          n.items.push_back(quoted(p));
        } else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t>) {
          n.items.push_back(atom(std::to_string(int{p})));
        } else if constexpr (std::is_arithmetic_v<T>) {
          n.items.push_back(num(p));
        } else {
          Node list{Node::Type::List, {}, {}, {}};
          for (uint32_t bits : p) list.items.push_back(num(bits));
          n.items.push_back(std::move(list));
        }
      },
      value.v);
  return n;
}

Node identity_node(const ItemIdentity& id) {
  return Node{Node::Type::Struct, "ItemIdentity", {{"high", num(id.high)}, {"low", num(id.low)}}, {}};
}

Node state_node(const CosmeticState& s) {
  Node dynamic{Node::Type::Map, {}, {}, {}};
  for (const auto& [name, value] : s.dynamic_fields) dynamic.members.emplace_back(text::debug_quoted(name), value_node(value));
  return Node{Node::Type::Struct,
              "CosmeticState",
              {{"kind", atom(config::item_kind_name(s.kind))},
               {"class", quoted(s.class_name)},
               {"team", opt<uint8_t>(s.team, num8)},
               {"account_id", num(s.account_id)},
               {"item_id", identity_node(s.item_id)},
               {"definition_index", opt<uint16_t>(s.definition_index, num)},
               {"entity_quality", opt<int32_t>(s.entity_quality, num)},
               {"entity_level", opt<uint32_t>(s.entity_level, num)},
               {"inventory_position", opt<uint32_t>(s.inventory_position, num)},
               {"initialized", opt<bool>(s.initialized, boolean)},
               {"subclass_token", opt<uint32_t>(s.subclass_token, num)},
               {"model_resource_handle", opt<uint64_t>(s.model_resource_handle, num)},
               {"mesh_group_mask", opt<uint64_t>(s.mesh_group_mask, num)},
               {"body_group", opt<int32_t>(s.body_group, num)},
               {"custom_name", opt<std::string>(s.custom_name, quoted)},
               {"glove_changed", opt<uint8_t>(s.glove_changed, num8)},
               {"fallback_paint_kit", opt<int32_t>(s.fallback_paint_kit, num)},
               {"fallback_seed", opt<int32_t>(s.fallback_seed, num)},
               {"fallback_wear", opt<uint32_t>(s.fallback_wear, num)},
               {"fallback_stattrak", opt<int32_t>(s.fallback_stattrak, num)},
               {"dynamic_attribute_count", opt<uint32_t>(s.dynamic_attribute_count, num)},
               {"dynamic_fields", std::move(dynamic)}},
              {}};
}

Node snapshot_node(const CosmeticSnapshot& s) {
  return Node{Node::Type::Struct,
              "CosmeticSnapshot",
              {{"tick", num(s.tick)}, {"handle", num(s.handle)}, {"state", state_node(s.state)}},
              {}};
}

std::string rendered(const Node& n, bool pretty) {
  std::string out;
  render(n, pretty, 0, out);
  return out;
}

std::optional<uint32_t> float_bits_field(const Entity& entity, std::string_view name) {
  if (auto f = ef::float_field(entity, name)) return std::bit_cast<uint32_t>(*f);
  return std::nullopt;
}

std::string joined(std::string_view a, std::string_view b) {
  std::string s(a);
  s.append(b);
  return s;
}

}  // namespace

SnapshotValue SnapshotValue::from(const FieldValue& value) {
  // Alternatives keep FieldValue's positions; only the float payloads change to their bits.
  SnapshotValue out;
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  const FieldValue::Storage& s = value.storage();
  switch (s.index()) {
    case 0: out.v.emplace<0>(std::get<0>(s)); break;
    case 1: out.v.emplace<1>(std::get<1>(s)); break;
    case 2: out.v.emplace<2>(bits(std::get<2>(s))); break;
    case 3: {
      const auto& a = std::get<3>(s);
      out.v.emplace<3>(std::array<uint32_t, 2>{bits(a[0]), bits(a[1])});
      break;
    }
    case 4: {
      const auto& a = std::get<4>(s);
      out.v.emplace<4>(std::array<uint32_t, 3>{bits(a[0]), bits(a[1]), bits(a[2])});
      break;
    }
    case 5: {
      const auto& a = std::get<5>(s);
      out.v.emplace<5>(std::array<uint32_t, 4>{bits(a[0]), bits(a[1]), bits(a[2]), bits(a[3])});
      break;
    }
    case 6: out.v.emplace<6>(std::get<6>(s)); break;
    case 7: out.v.emplace<7>(std::get<7>(s)); break;
    case 8: out.v.emplace<8>(std::get<8>(s)); break;
    case 9: out.v.emplace<9>(std::get<9>(s)); break;
    case 10: out.v.emplace<10>(std::get<10>(s)); break;
    case 11: out.v.emplace<11>(std::get<11>(s)); break;
    case 12: out.v.emplace<12>(std::get<12>(s)); break;
    default: out.v.emplace<13>(std::get<13>(s)); break;
  }
  return out;
}

std::optional<uint32_t> SnapshotValue::float_bits() const {
  if (v.index() == 2) return std::get<2>(v);
  return std::nullopt;
}

std::optional<uint16_t> SnapshotValue::as_u16() const {
  if (v.index() == 11) return std::get<11>(v);
  return std::nullopt;
}

std::string SnapshotValue::debug() const { return rendered(value_node(*this), false); }

ItemKind kind_of_class(std::string_view class_name) {
  if (class_name == "CKnife") return ItemKind::Knife;
  if (class_name == "CCSPlayerPawn") return ItemKind::Glove;
  return ItemKind::Weapon;
}

CosmeticState read_state(const Entity& entity, ItemKind kind) {
  const bool is_item = is_item_kind(kind);
  const std::string_view base = ef::econ_base(is_item);
  CosmeticState s;
  s.kind = kind;
  s.class_name = entity.entity_class ? entity.entity_class->name : std::string();
  s.team = ef::u8_field(entity, kTeamField);
  s.account_id = ef::entity_account_id(entity, is_item).value_or(0);
  s.item_id = ef::entity_item_identity(entity, is_item).value_or(ItemIdentity{});
  s.definition_index = ef::u16_field(entity, ef::definition_index_field(is_item));
  s.entity_quality = ef::i32_field(entity, joined(base, ".m_iEntityQuality"));
  s.entity_level = ef::u32_field(entity, joined(base, ".m_iEntityLevel"));
  s.inventory_position = ef::u32_field(entity, joined(base, ".m_iInventoryPosition"));
  s.initialized = ef::bool_field(entity, joined(base, ".m_bInitialized"));
  s.subclass_token = ef::u32_field(entity, kSubclassField);
  s.model_resource_handle = ef::u64_field(entity, kModelField);
  s.mesh_group_mask = ef::u64_field(entity, kMeshGroupField);
  s.body_group = ef::i32_field(entity, kBodyGroupField);
  s.custom_name = ef::string_field(entity, ef::custom_name_field(is_item));
  if (!is_item) s.glove_changed = ef::u8_field(entity, kGloveChangedField);
  s.fallback_paint_kit = ef::i32_field(entity, "m_nFallbackPaintKit");
  s.fallback_seed = ef::i32_field(entity, "m_nFallbackSeed");
  s.fallback_wear = float_bits_field(entity, "m_flFallbackWear");
  s.fallback_stattrak = ef::i32_field(entity, "m_nFallbackStatTrak");
  const std::string prefix = ef::dynamic_prefix(is_item);
  s.dynamic_attribute_count = ef::u32_field(entity, prefix);
  for (const tessel::entity::EntityField& field : entity.fields()) {
    if (field.value == nullptr || !field.name.starts_with(prefix)) continue;
    s.dynamic_fields.emplace(field.name, SnapshotValue::from(*field.value));
  }
  // The field listing leaves out a vector's own count node; it belongs to the state too.
  if (const FieldValue* count = ef::value(entity, prefix)) s.dynamic_fields.emplace(prefix, SnapshotValue::from(*count));
  return s;
}

bool state_differs(const CosmeticState& last, const Entity& entity) {
  const bool is_item = is_item_kind(last.kind);
  const std::string_view base = ef::econ_base(is_item);
  if (ef::u8_field(entity, kTeamField) != last.team) return true;
  const auto account = ef::entity_account_id(entity, is_item);
  if (!account || *account != last.account_id) return true;
  const auto item = ef::entity_item_identity(entity, is_item);
  if (!item || *item != last.item_id) return true;
  if (ef::u16_field(entity, ef::definition_index_field(is_item)) != last.definition_index) return true;
  if (ef::i32_field(entity, joined(base, ".m_iEntityQuality")) != last.entity_quality) return true;
  if (ef::u32_field(entity, joined(base, ".m_iEntityLevel")) != last.entity_level) return true;
  if (ef::u32_field(entity, joined(base, ".m_iInventoryPosition")) != last.inventory_position) return true;
  if (ef::bool_field(entity, joined(base, ".m_bInitialized")) != last.initialized) return true;
  if (ef::u32_field(entity, kSubclassField) != last.subclass_token) return true;
  if (ef::u64_field(entity, kModelField) != last.model_resource_handle) return true;
  if (ef::u64_field(entity, kMeshGroupField) != last.mesh_group_mask) return true;
  if (ef::i32_field(entity, kBodyGroupField) != last.body_group) return true;
  if (!is_item && ef::u8_field(entity, kGloveChangedField) != last.glove_changed) return true;
  if (ef::i32_field(entity, "m_nFallbackPaintKit") != last.fallback_paint_kit) return true;
  if (ef::i32_field(entity, "m_nFallbackSeed") != last.fallback_seed) return true;
  if (float_bits_field(entity, "m_flFallbackWear") != last.fallback_wear) return true;
  if (ef::i32_field(entity, "m_nFallbackStatTrak") != last.fallback_stattrak) return true;
  if (ef::u32_field(entity, ef::dynamic_prefix(is_item)) != last.dynamic_attribute_count) return true;
  if (ef::string_field(entity, ef::custom_name_field(is_item)) != last.custom_name) return true;
  for (const auto& [name, recorded] : last.dynamic_fields) {
    const FieldValue* now = ef::value(entity, name);
    if (now == nullptr || SnapshotValue::from(*now) != recorded) return true;
  }
  return false;
}

std::string debug(const CosmeticState& state) { return rendered(state_node(state), false); }
std::string debug(const CosmeticSnapshot& snapshot) { return rendered(snapshot_node(snapshot), false); }
std::string pretty_debug(const CosmeticSnapshot& snapshot) { return rendered(snapshot_node(snapshot), true); }

}  // namespace dezi::verify
