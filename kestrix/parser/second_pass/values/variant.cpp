/*
 * Gives variants their debug text and their equality. Formatting writes the kind name, then visits
 * the payload with a set of overloads that call each other for nested optionals, lists and
 * records, all appending to one string. Equality compares kinds first and then payloads, looking
 * inside the shared lists instead of comparing their pointers. Both treat a null shared list as an
 * empty one.
 */
#include "kestrix/parser/second_pass/values/variant.h"

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/entity/field/field_value.h"

namespace kestrix::second_pass {

// The switch has no default, so compilers that check enum switches can warn when a new kind lacks
// a name; the final "?" is reached only by a value outside the enumerators.
const char* variant_kind_name(VariantKind kind) {
  switch (kind) {
    case VariantKind::Bool: return "Bool";
    case VariantKind::U32: return "U32";
    case VariantKind::I32: return "I32";
    case VariantKind::F32: return "F32";
    case VariantKind::U64: return "U64";
    case VariantKind::String: return "String";
    case VariantKind::VecXY: return "VecXY";
    case VariantKind::VecXYZ: return "VecXYZ";
    case VariantKind::StringVec: return "StringVec";
    case VariantKind::U32Vec: return "U32Vec";
    case VariantKind::U64Vec: return "U64Vec";
    case VariantKind::U8Vec: return "U8Vec";
    case VariantKind::BoolVec: return "BoolVec";
    case VariantKind::VecXYZList: return "VecXYZList";
    case VariantKind::Stickers: return "Stickers";
    case VariantKind::InventoryWeaponCosmetics: return "InventoryWeaponCosmetics";
    case VariantKind::InputHistory: return "InputHistory";
    case VariantKind::UserCmdSubtickMoves: return "UserCmdSubtickMoves";
    case VariantKind::VecXYZW: return "VecXYZW";
  }
  return "?";
}

namespace {

// Debug forms of the payload parts, one overload per part type.
struct Debug {
  // A reference, so the const call operators can still append and nested calls all write to the
  // same string.
  std::string& out;

  void operator()(bool b) const { out += b ? "true" : "false"; }
  void operator()(uint32_t x) const { out += std::to_string(x); }
  void operator()(int32_t x) const { out += std::to_string(x); }
  void operator()(uint64_t x) const { out += std::to_string(x); }
  // The byte is promoted to an integer, so 65 prints as 65 and not as the character A.
  void operator()(uint8_t x) const { out += std::to_string(x); }
  void operator()(float x) const { out += tessel::entity::float_debug(x); }
  void operator()(const std::string& s) const { append_quoted_debug(out, s); }
  template <typename T, size_t N>
  void operator()(const std::array<T, N>& a) const { list(a); }
  template <typename T>
  void operator()(const std::vector<T>& v) const { list(v); }
  template <typename T>
  void operator()(const std::optional<T>& o) const {
    if (!o) {
      out += "None";
      return;
    }
    // The contained value goes back through the overload set, so an optional vector prints as
    // Some([1.0, 2.0, 3.0]), for example.
    out += "Some(";
    (*this)(*o);
    out += ')';
  }
  template <typename T>
  void operator()(const SharedList<T>& list_ptr) const {
    // A named empty vector lets both branches of the conditional be references, so a non-null list
    // is printed without being copied.
    static const std::vector<T> kEmpty;
    list(list_ptr ? *list_ptr : kEmpty);
  }

  // Shared by arrays, vectors and shared lists. Every item is dispatched by its type, so a list of
  // vectors prints as nested brackets; an empty list gives [].
  template <typename C>
  void list(const C& items) const {
    out += '[';
    bool first = true;
    for (const auto& item : items) {
      if (!first) out += ", ";
      first = false;
      (*this)(item);
    }
    out += ']';
  }

  // Record form: Name { field: value, ... }.
  struct Record {
    // Refers to the Debug that created the record, which outlives it because the record is a
    // temporary inside one of its calls.
    const Debug& d;
    bool first = true;
    Record(const Debug& debug, const char* name) : d(debug) {
      d.out += name;
      d.out += " { ";
    }
    // Returns the record itself so that calls can be chained; fields appear in call order, with a
    // comma before each one except the first.
    template <typename T>
    Record& field(const char* name, const T& value) {
      if (!first) d.out += ", ";
      first = false;
      d.out += name;
      d.out += ": ";
      d(value);
      return *this;
    }
    // The temporary is destroyed at the end of the full chained expression, so the closing brace
    // lands after the last field. Naming the record as a local would delay the brace to the end of
    // the scope. Example: InputHistoryInterpolation { src_tick: Some(3), dst_tick: None, fraction:
    // None }.
    ~Record() { d.out += " }"; }
  };

  void operator()(const UserCmdSubtickMove& m) const {
    Record(*this, "UserCmdSubtickMove")
        .field("when", m.when)
        .field("button", m.button)
        .field("pressed", m.pressed)
        .field("analog_forward", m.analog_forward)
        .field("analog_left", m.analog_left)
        .field("pitch_delta", m.pitch_delta)
        .field("yaw_delta", m.yaw_delta);
  }
  void operator()(const InputHistoryInterpolation& i) const {
    Record(*this, "InputHistoryInterpolation")
        .field("src_tick", i.src_tick)
        .field("dst_tick", i.dst_tick)
        .field("fraction", i.fraction);
  }
  void operator()(const InputHistory& h) const {
    Record(*this, "InputHistory")
        .field("view_angles", h.view_angles)
        .field("render_tick_count", h.render_tick_count)
        .field("render_tick_fraction", h.render_tick_fraction)
        .field("player_tick_count", h.player_tick_count)
        .field("player_tick_fraction", h.player_tick_fraction)
        .field("cl_interp_fraction", h.cl_interp_fraction)
        .field("sv_interp0", h.sv_interp0)
        .field("sv_interp1", h.sv_interp1)
        .field("player_interp", h.player_interp)
        .field("frame_number", h.frame_number)
        .field("target_ent_index", h.target_ent_index)
        .field("shoot_position", h.shoot_position)
        .field("target_head_pos_check", h.target_head_pos_check)
        .field("target_abs_pos_check", h.target_abs_pos_check)
        .field("target_abs_ang_check", h.target_abs_ang_check);
  }
  void operator()(const Sticker& s) const {
    Record(*this, "Sticker")
        .field("slot", s.slot)
        .field("name", s.name)
        .field("wear", s.wear)
        .field("id", s.id)
        .field("x", s.x)
        .field("y", s.y)
        .field("scale", s.scale)
        .field("rotation", s.rotation);
  }
  void operator()(const InventoryWeaponAttribute& a) const {
    Record(*this, "InventoryWeaponAttribute")
        .field("definition_index", a.definition_index)
        .field("raw_value", a.raw_value)
        .field("raw_value_bits", a.raw_value_bits);
  }
  // Attributes and stickers are plain vectors here, so they go through the vector overload and
  // then the record overload of each element.
  void operator()(const InventoryWeaponCosmetic& c) const {
    Record(*this, "InventoryWeaponCosmetic")
        .field("item_def_index", c.item_def_index)
        .field("item_id_high", c.item_id_high)
        .field("item_id_low", c.item_id_low)
        .field("item_account_id", c.item_account_id)
        .field("original_owner_xuid", c.original_owner_xuid)
        .field("paint_kit", c.paint_kit)
        .field("paint_seed", c.paint_seed)
        .field("paint_wear", c.paint_wear)
        .field("entity_quality", c.entity_quality)
        .field("stattrak_counter", c.stattrak_counter)
        .field("attributes", c.attributes)
        .field("custom_name", c.custom_name)
        .field("stickers", c.stickers);
  }
};

}  // namespace

void format_variant_debug(const Variant& value, std::string& out) {
  out += variant_kind_name(value.kind());
  out += '(';
  const Debug debug{out};
  const VariantStorage& s = value.storage();
  // The two byte-list kinds share a C++ type; BoolVec prints its elements as booleans.
  if (value.kind() == VariantKind::BoolVec) {
    // A visitor sees only the C++ type and would print these bytes as numbers. Bytes {1, 0} give
    // BoolVec([true, false]) here, while the same bytes as U8Vec give U8Vec([1, 0]). Any non-zero
    // byte counts as true.
    const auto& bytes = value.get<VariantKind::BoolVec>();
    out += '[';
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i != 0) out += ", ";
      out += bytes[i] != 0 ? "true" : "false";
    }
    out += ']';
  } else {
    std::visit(debug, s);
  }
  out += ')';
}

std::string variant_debug(const Variant& value) {
  std::string out;
  format_variant_debug(value, out);
  return out;
}

namespace {

template <typename T>
bool same_list(const SharedList<T>& a, const SharedList<T>& b) {
  // Two handles to one list are equal without looking at the elements, even if the list holds a
  // NaN; separate lists with a NaN in the same place are not.
  if (a == b) return true;
  const size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  // Equal non-zero sizes mean that neither pointer is null, so the dereference is reached only
  // when both lists exist. A null and an empty list both have size 0 and compare equal.
  return na == nb && (na == 0 || *a == *b);
}

}  // namespace

bool operator==(const Variant& a, const Variant& b) {
  // The kind decides before the payload does: U8Vec and BoolVec holding identical bytes are
  // different values.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case VariantKind::Stickers: return same_list(a.get<VariantKind::Stickers>(), b.get<VariantKind::Stickers>());
    case VariantKind::InventoryWeaponCosmetics:
      return same_list(a.get<VariantKind::InventoryWeaponCosmetics>(), b.get<VariantKind::InventoryWeaponCosmetics>());
    case VariantKind::InputHistory:
      return same_list(a.get<VariantKind::InputHistory>(), b.get<VariantKind::InputHistory>());
    case VariantKind::UserCmdSubtickMoves:
      return same_list(a.get<VariantKind::UserCmdSubtickMoves>(), b.get<VariantKind::UserCmdSubtickMoves>());
    // The storage comparison suits payloads held by value. For a shared list it would compare
    // pointers, so each list kind needs its own case above, and a newly added one would too.
    default: return a.storage() == b.storage();
  }
}

}  // namespace kestrix::second_pass
