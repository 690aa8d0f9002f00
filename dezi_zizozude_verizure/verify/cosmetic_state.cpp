/*
 * Reads an entity's cosmetic fields into a CosmeticState, tells whether an entity still matches
 * one, and prints states as text. StatePaths::resolve looks the field names up once, and
 * read_state and state_differs then go through the same paths, so a field added to one belongs in
 * the other as well. Floats are held as their bits throughout, which makes comparison exact. For
 * printing, a state becomes a tree of Node values that render writes either on one line or with
 * one member per line.
 */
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
struct Member;
// The type decides which parts count: Atom uses text, Struct text and members, Map members, Tuple
// text and items, List items. Members print in the order they were added.
struct Node {
  enum class Type : uint8_t { Atom, Struct, Tuple, Map, List } type = Type::Atom;
  std::string text;              // atom text, or the struct/tuple name
  std::vector<Member> members;   // struct fields / rendered map keys
  std::vector<Node> items;       // tuple and list items
};
// A named member of a struct or map node (a named struct, since std::pair cannot hold the
// incomplete Node).
struct Member {
  std::string first;
  Node second;
};

Node atom(std::string text) { return Node{Node::Type::Atom, std::move(text), {}, {}}; }
// An empty optional becomes None and a value of 2 becomes Some(2). Callers spell out T, which also
// picks the matching instance when they pass the num template.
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
// Adds the quotes and escapes inner ones, so a"b prints as "a\"b".
Node quoted(const std::string& v) { return atom(text::debug_quoted(v)); }

void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

// Appends the node to out and calls itself one level deeper for its children. With pretty unset,
// Some holding 2 gives Some(2); with it set, the 2 stands on its own line, indented by one level
// and followed by a comma.
void render(const Node& n, bool pretty, int depth, std::string& out) {
  auto open_close = [&](const char* open, const char* close, size_t count, auto&& each) {
    out += open;
    // An empty container closes at once, so it stays on one line in the pretty form too.
    if (count == 0) {
      out += close;
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      // The compact form puts a separator between elements only; the pretty form starts a line
      // before each and ends each with a comma, the last included.
      if (pretty) {
        out += '\n';
        indent(out, depth + 1);
      } else if (i > 0) {
        out += ", ";
      }
      each(i);
      if (pretty) out += ',';
    }
    // The closing bracket goes back to the node's own depth, not that of its children.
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
      // A struct without members prints its bare name, without braces.
      if (n.members.empty()) return;
      out += ' ';
      // Compact structs have a space inside the braces, which the pretty form replaces by line
      // breaks. Maps have no such space in either form.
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
      // Keys are written as they stand, because state_node has already quoted them.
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

// Wraps the payload in the name of its kind, so an unsigned 16-bit 6 prints as Unsigned16(6) and
// cannot be confused with a 6 of another width.
Node value_node(const SnapshotValue& value) {
  Node n{Node::Type::Tuple, tessel::entity::field_value_kind_name(value.kind()), {}, {}};
  std::visit(
      [&](const auto& p) {
        using T = std::decay_t<decltype(p)>;
        // Has to come before the arithmetic test: bool is an arithmetic type too and would print
        // as 1 or 0 there.
        if constexpr (std::is_same_v<T, bool>) {
          n.items.push_back(boolean(p));
        } else if constexpr (std::is_same_v<T, std::string>) {
          n.items.push_back(quoted(p));
        } else if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t>) {
          n.items.push_back(atom(std::to_string(int{p})));
        } else if constexpr (std::is_arithmetic_v<T>) {
          n.items.push_back(num(p));
        } else {
          // What is left are the float vectors, held as arrays of bits: {0.0f, 1.0f} prints as
          // Vector2D([0, 1065353216]).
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

// The order of this list is the order of the output. fallback_wear prints as float bits, so a wear
// of 0.25 appears as Some(1048576000).
Node state_node(const CosmeticState& s) {
  Node dynamic{Node::Type::Map, {}, {}, {}};
  for (const auto& [name, value] : s.dynamic_fields) dynamic.members.push_back({text::debug_quoted(name), value_node(value)});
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

// Starts at depth 0, so the outermost closing bracket stands at the left margin.
std::string rendered(const Node& n, bool pretty) {
  std::string out;
  render(n, pretty, 0, out);
  return out;
}

// Appends by length, so neither view has to be null-terminated; used to put a field's suffix
// behind the base of its kind.
std::string joined(std::string_view a, std::string_view b) {
  std::string s(a);
  s.append(b);
  return s;
}

}  // namespace

// Keeping bits makes equality exact: 0.0f and -0.0f differ, and a NaN equals another with the same
// bits, which a float comparison would deny.
SnapshotValue SnapshotValue::from(const FieldValue& value) {
  // Alternatives keep FieldValue's positions; only the float payloads change to their bits.
  SnapshotValue out;
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  const FieldValue::Storage& s = value.storage();
  // Works by position rather than by type, because the bits of a float and an unsigned 32-bit
  // number are both uint32_t. The position alone keeps their kinds apart, so each case must write
  // to the index it reads.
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
    // Covers index 13. A storage without a value would land here too, and std::get would throw.
    default: out.v.emplace<13>(std::get<13>(s)); break;
  }
  return out;
}

// Position 2 is the float. An unsigned number with the same 32 bits gives nullopt.
std::optional<uint32_t> SnapshotValue::float_bits() const {
  if (v.index() == 2) return std::get<2>(v);
  return std::nullopt;
}

// Does not convert: an integer of another width gives nullopt even if its value would fit.
std::optional<uint16_t> SnapshotValue::as_u16() const {
  if (v.index() == 11) return std::get<11>(v);
  return std::nullopt;
}

std::string SnapshotValue::debug() const { return rendered(value_node(*this), false); }

// Every name other than these two counts as a weapon, so callers have to sort out unrelated
// classes first, as on_entity does.
ItemKind kind_of_class(std::string_view class_name) {
  if (class_name == "CKnife") return ItemKind::Knife;
  if (class_name == "CCSPlayerPawn") return ItemKind::Glove;
  return ItemKind::Weapon;
}

// The result fits one serializer and one kind, since the kind chooses the base under which the
// item fields lie. A name that does not resolve leaves its own path empty and the others
// unaffected; that field then reads as absent.
StatePaths StatePaths::resolve(const Entity& entity, ItemKind kind) {
  const bool is_item = is_item_kind(kind);
  const std::string_view base = ef::econ_base(is_item);
  const tessel::entity::Serializer& serializer = entity.serializer();
  auto at = [&](std::string_view name) -> Path {
    auto p = serializer.get_path(name, &entity.state);
    if (!p.has_value()) return std::nullopt;
    return *p;
  };
  StatePaths p;
  p.team = at(kTeamField);
  p.account = at(joined(base, ".m_iAccountID"));
  p.item_high = at(joined(base, ".m_iItemIDHigh"));
  p.item_low = at(joined(base, ".m_iItemIDLow"));
  p.definition_index = at(joined(base, ".m_iItemDefinitionIndex"));
  p.quality = at(joined(base, ".m_iEntityQuality"));
  p.level = at(joined(base, ".m_iEntityLevel"));
  p.inventory = at(joined(base, ".m_iInventoryPosition"));
  p.initialized = at(joined(base, ".m_bInitialized"));
  p.subclass = at(kSubclassField);
  p.model = at(kModelField);
  p.mesh = at(kMeshGroupField);
  p.body = at(kBodyGroupField);
  p.custom_name = at(joined(base, ".m_szCustomName"));
  // Stays empty for item kinds, for which read_state and state_differs skip the field as well.
  if (!is_item) p.glove_changed = at(kGloveChangedField);
  p.fallback_paint = at("m_nFallbackPaintKit");
  p.fallback_seed = at("m_nFallbackSeed");
  p.fallback_wear = at("m_flFallbackWear");
  p.fallback_stattrak = at("m_nFallbackStatTrak");
  p.dynamic_prefix = ef::dynamic_prefix(is_item);
  // The prefix without a suffix names the vector itself, whose value is its element count.
  p.dynamic_count = at(p.dynamic_prefix);
  // These last five paths serve the candidate ties and are not part of the state, so a change of
  // owner or controller alone gives no new snapshot.
  p.xuid_low = at("m_OriginalOwnerXuidLow");
  p.owner = at("m_hOwnerEntity");
  p.controller = at("m_hController");
  p.default_controller = at("m_hDefaultController");
  p.original_controller = at("m_hOriginalController");
  return p;
}

// Gives null both for an unresolved path and for a failed lookup, so callers need one test. The
// value is not copied, which lets state_differs compare text without allocating.
const FieldValue* value_at(const Entity& entity, const StatePaths::Path& path) {
  if (!path) return nullptr;
  auto v = entity.get_property_by_path(*path);
  return v.has_value() ? *v : nullptr;
}

std::optional<uint32_t> account_at(const Entity& entity, const StatePaths& paths) {
  return exact_at<uint32_t>(entity, paths.account);
}

// Both halves must be readable; one half alone counts as no identity rather than being filled up
// with zero.
std::optional<ItemIdentity> identity_at(const Entity& entity, const StatePaths& paths) {
  const auto high = exact_at<uint32_t>(entity, paths.item_high);
  if (!high) return std::nullopt;
  const auto low = exact_at<uint32_t>(entity, paths.item_low);
  if (!low) return std::nullopt;
  return ItemIdentity{*high, *low};
}

namespace {
// Returns the form in which fallback_wear is stored, so reading and comparing agree bit for bit.
std::optional<uint32_t> float_bits_at(const Entity& entity, const StatePaths::Path& path) {
  if (auto f = exact_at<float>(entity, path)) return std::bit_cast<uint32_t>(*f);
  return std::nullopt;
}
}  // namespace

// Resolves every path again on each call. For a run of events, keep the paths and use the overload
// below, as CaptureObserver does.
CosmeticState read_state(const Entity& entity, ItemKind kind) {
  return read_state(entity, kind, StatePaths::resolve(entity, kind));
}

// Optional fields keep "absent" apart from zero, but a missing account or item id becomes zero.
// CaptureObserver calls this only after it has found both to be nonzero.
CosmeticState read_state(const Entity& entity, ItemKind kind, const StatePaths& p) {
  CosmeticState s;
  s.kind = kind;
  // An entity without a class gets an empty class name instead of a null dereference.
  s.class_name = entity.entity_class ? entity.entity_class->name : std::string();
  s.team = exact_at<uint8_t>(entity, p.team);
  s.account_id = account_at(entity, p).value_or(0);
  s.item_id = identity_at(entity, p).value_or(ItemIdentity{});
  s.definition_index = exact_at<uint16_t>(entity, p.definition_index);
  s.entity_quality = exact_at<int32_t>(entity, p.quality);
  s.entity_level = exact_at<uint32_t>(entity, p.level);
  s.inventory_position = exact_at<uint32_t>(entity, p.inventory);
  s.initialized = exact_at<bool>(entity, p.initialized);
  s.subclass_token = exact_at<uint32_t>(entity, p.subclass);
  s.model_resource_handle = exact_at<uint64_t>(entity, p.model);
  s.mesh_group_mask = exact_at<uint64_t>(entity, p.mesh);
  s.body_group = exact_at<int32_t>(entity, p.body);
  s.custom_name = exact_at<std::string>(entity, p.custom_name);
  if (is_item_kind(kind) == false) s.glove_changed = exact_at<uint8_t>(entity, p.glove_changed);
  s.fallback_paint_kit = exact_at<int32_t>(entity, p.fallback_paint);
  s.fallback_seed = exact_at<int32_t>(entity, p.fallback_seed);
  s.fallback_wear = float_bits_at(entity, p.fallback_wear);
  s.fallback_stattrak = exact_at<int32_t>(entity, p.fallback_stattrak);
  s.dynamic_attribute_count = exact_at<uint32_t>(entity, p.dynamic_count);
  // Takes every field below the attribute vector by its name, whatever the number of elements, and
  // passes over those without a value.
  for (const tessel::entity::EntityField& field : entity.fields()) {
    if (field.value == nullptr || !field.name.starts_with(p.dynamic_prefix)) continue;
    s.dynamic_fields.emplace(field.name, SnapshotValue::from(*field.value));
  }
  // The field listing leaves out a vector's own count node; it belongs to the state too.
  if (const FieldValue* count = value_at(entity, p.dynamic_count)) {
    s.dynamic_fields.emplace(p.dynamic_prefix, SnapshotValue::from(*count));
  }
  return s;
}

// Resolves for the kind in the recorded state, so both sides refer to the same base.
bool state_differs(const CosmeticState& last, const Entity& entity) {
  return state_differs(last, entity, StatePaths::resolve(entity, last.kind));
}

// Stops at the first difference and compares straight against the entity, which spares building a
// state. The single values come first and the walk over the attributes, with its lookups by name,
// comes last.
bool state_differs(const CosmeticState& last, const Entity& entity, const StatePaths& p) {
  if (exact_at<uint8_t>(entity, p.team) != last.team) return true;
  const auto account = account_at(entity, p);
  // A missing account is a difference even against a recorded 0, although read_state would store
  // it as 0; the same goes for the item id below. In on_entity, carries_real_item then turns such
  // an entity away.
  if (!account || *account != last.account_id) return true;
  const auto item = identity_at(entity, p);
  if (!item || *item != last.item_id) return true;
  // Compares optionals: two absent values are equal, while an absent value differs from a present
  // 0.
  if (exact_at<uint16_t>(entity, p.definition_index) != last.definition_index) return true;
  if (exact_at<int32_t>(entity, p.quality) != last.entity_quality) return true;
  if (exact_at<uint32_t>(entity, p.level) != last.entity_level) return true;
  if (exact_at<uint32_t>(entity, p.inventory) != last.inventory_position) return true;
  if (exact_at<bool>(entity, p.initialized) != last.initialized) return true;
  if (exact_at<uint32_t>(entity, p.subclass) != last.subclass_token) return true;
  if (exact_at<uint64_t>(entity, p.model) != last.model_resource_handle) return true;
  if (exact_at<uint64_t>(entity, p.mesh) != last.mesh_group_mask) return true;
  if (exact_at<int32_t>(entity, p.body) != last.body_group) return true;
  if (!is_item_kind(last.kind) && exact_at<uint8_t>(entity, p.glove_changed) != last.glove_changed) return true;
  if (exact_at<int32_t>(entity, p.fallback_paint) != last.fallback_paint_kit) return true;
  if (exact_at<int32_t>(entity, p.fallback_seed) != last.fallback_seed) return true;
  // Compared as bits, so an unchanged NaN wear is not reported as a change on every event.
  if (float_bits_at(entity, p.fallback_wear) != last.fallback_wear) return true;
  if (exact_at<int32_t>(entity, p.fallback_stattrak) != last.fallback_stattrak) return true;
  if (exact_at<uint32_t>(entity, p.dynamic_count) != last.dynamic_attribute_count) return true;
  // Compared in place: copying the text out for every event would allocate.
  const FieldValue* name = value_at(entity, p.custom_name);
  const std::string* text = name ? std::get_if<std::string>(&name->storage()) : nullptr;
  // Without text now, it differs if a name was recorded; with text, it differs if none was
  // recorded or the two are unequal. An empty name that is present therefore differs from no name.
  if (text == nullptr ? last.custom_name.has_value() : (!last.custom_name || *text != *last.custom_name)) return true;
  // Goes through the fields recorded last time; a change in the number of elements has already
  // shown in the count above.
  for (const auto& [field, recorded] : last.dynamic_fields) {
    const FieldValue* now = ef::value(entity, field);
    // A recorded field that is gone counts as a change, and so does one whose kind changed while
    // its bits stayed the same.
    if (now == nullptr || SnapshotValue::from(*now) != recorded) return true;
  }
  return false;
}

// Both debug overloads give the one-line form; pretty_debug builds the same tree and differs only
// in line breaks, indentation and commas.
std::string debug(const CosmeticState& state) { return rendered(state_node(state), false); }
std::string debug(const CosmeticSnapshot& snapshot) { return rendered(snapshot_node(snapshot), false); }
std::string pretty_debug(const CosmeticSnapshot& snapshot) { return rendered(snapshot_node(snapshot), true); }

}  // namespace dezi::verify
